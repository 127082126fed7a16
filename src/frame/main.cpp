// Process entry point.
#include "frame/entry.h"

int main(int argc, char** argv) { return appEntry(entryOptionsFromArgs(argc, argv)); }
