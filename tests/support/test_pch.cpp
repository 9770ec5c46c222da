// Builds the tests' precompiled header (test_pch.h) once for every test program that reuses it.
