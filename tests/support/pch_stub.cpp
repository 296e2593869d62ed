// The executable that builds a precompiled header of the tests; it has no code of its own.
