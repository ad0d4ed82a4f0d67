// The Load File read routine without instrumentation, for the harnesses that load into
// memory: the routine's code is copied into a page and run there, and the checkers' calls
// in an instrumented build would not survive the move.
#include "image/load_file_read.cpp"
