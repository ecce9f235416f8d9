// Hosts the precompiled GoogleTest header the test programs share
// (tests/CMakeLists.txt); it has no tests of its own.
