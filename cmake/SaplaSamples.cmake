# Copies sample folders next to the program, each file only when its source in the repository
# changed since it was last copied: a sample the user edited and saved there keeps the edit
# across rebuilds until the shipped file itself changes. A copy that was deleted comes back.
#   sapla_copy_samples(<target> <source root> <destination root> <folder>...)
function(sapla_copy_samples target source_root destination_root)
    set(stamps)
    foreach(folder IN LISTS ARGN)
        file(GLOB_RECURSE files RELATIVE ${source_root} CONFIGURE_DEPENDS
             ${source_root}/${folder}/*)
        foreach(file IN LISTS files)
            set(stamp ${CMAKE_CURRENT_BINARY_DIR}/sample_stamps/${file}.stamp)
            set(copy ${destination_root}/${file})
            add_custom_command(OUTPUT ${stamp}
                BYPRODUCTS ${copy}
                COMMAND ${CMAKE_COMMAND} -E copy ${source_root}/${file} ${copy}
                COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
                DEPENDS ${source_root}/${file}
                COMMENT "Copying the sample ${file}"
                VERBATIM)
            list(APPEND stamps ${stamp})
        endforeach()
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${stamps})
endfunction()
