# A user's saved edit of a copied sample survives the next builds; a changed shipped sample and a
# deleted copy are copied again. Run with -DSAPLA_ROOT, -DWORK (a scratch folder) and -DGENERATOR.
file(REMOVE_RECURSE ${WORK})
set(src ${WORK}/src)
set(bin ${WORK}/build/bin/samples_v9)
file(WRITE ${src}/samples_v9/tree.xml "shipped 1")
file(WRITE ${src}/samples_v9/sub/other.xml "other 1")
file(WRITE ${src}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.20)\nproject(samples NONE)\n"
    "include(${SAPLA_ROOT}/cmake/SaplaSamples.cmake)\n"
    "sapla_copy_samples(samples \${PROJECT_SOURCE_DIR} \${CMAKE_BINARY_DIR}/bin samples_v9)\n")

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed:\n${out}")
    endif()
endfunction()
function(expect path text)
    file(READ ${path} content)
    if(NOT content STREQUAL text)
        message(FATAL_ERROR "${path} holds \"${content}\", expected \"${text}\"")
    endif()
endfunction()
function(build)
    run(${CMAKE_COMMAND} --build ${WORK}/build)
endfunction()
# A file written later than the last build is seen as newer by any clock resolution.
function(later)
    run(${CMAKE_COMMAND} -E sleep 1.1)
endfunction()

run(${CMAKE_COMMAND} -S ${src} -B ${WORK}/build -G ${GENERATOR})
build()
expect(${bin}/tree.xml "shipped 1")
expect(${bin}/sub/other.xml "other 1")

# The user opens the copied sample and saves an edit: two builds in a row keep it.
later()
file(WRITE ${bin}/tree.xml "the user's edit")
build()
expect(${bin}/tree.xml "the user's edit")
build()
expect(${bin}/tree.xml "the user's edit")

# A deleted copy comes back; the edited one stays.
file(REMOVE ${bin}/sub/other.xml)
build()
expect(${bin}/sub/other.xml "other 1")
expect(${bin}/tree.xml "the user's edit")

# The shipped sample changes: its copy follows, the other copy is left alone.
later()
file(WRITE ${src}/samples_v9/tree.xml "shipped 2")
file(WRITE ${bin}/sub/other.xml "edited too")
build()
expect(${bin}/tree.xml "shipped 2")
expect(${bin}/sub/other.xml "edited too")
