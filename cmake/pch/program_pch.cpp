// Builds the precompiled header of the GUI libraries (program_pch.h) once for all of them.
