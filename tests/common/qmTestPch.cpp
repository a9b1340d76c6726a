// The host of the precompiled headers that every test program shares
// (tests/CMakeLists.txt, qm_test_pch): the headers are compiled once here and
// the programs reuse the result. Nothing to run; main comes from qmTestMain.cpp.
