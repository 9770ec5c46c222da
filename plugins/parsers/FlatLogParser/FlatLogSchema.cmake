# Generates the C++ reader of the FlatBuffers log schema for TARGET (the plug-in, its tests, the
# fuzz target and the benchmark each call it).
function(sapla_flat_log_schema target)
    set(schema ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/flat_log.fbs)
    if(TARGET flatbuffers::flatc)
        set(flatc flatbuffers::flatc)
    else()
        find_program(flatc flatc REQUIRED)
    endif()
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_flat_log)
    set(header ${out_dir}/flat_log_generated.h)
    add_custom_command(OUTPUT ${header}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
        COMMAND ${flatc} --cpp -o ${out_dir} ${schema}
        DEPENDS ${schema}
        COMMENT "Generating the FlatBuffers log reader for ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${header})
    target_include_directories(${target} PRIVATE ${out_dir})
    get_target_property(fb_includes flatbuffers::flatbuffers INTERFACE_INCLUDE_DIRECTORIES)
    if(fb_includes)
        target_include_directories(${target} PRIVATE ${fb_includes})
    endif()
endfunction()
