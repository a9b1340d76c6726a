/*
** The entry of the program ulx: everything it does is iUlxMain (ulx.cpp),
** which lives in ulxLib with the other modules.
*/
#include "ulx/ulx.h"

int main(int argc, char** argv) { return iUlxMain(argc, argv); }
