/*
** pfEnv: the environment reader (see pfEnv.h).
*/
#include "platform/pfEnv.h"

#include <cstdlib>

namespace pf {

const char* szGetEnv(const char* szName) {
  const char* v = getenv(szName);
  return v != nullptr && v[0] != '\0' ? v : nullptr;
}

}  // namespace pf
