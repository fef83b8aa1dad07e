# Layers the build enforces. Each folder of src/ is a target of its own, and a
# target's include path holds only its own folder's headers: they are staged
# as links under build/layers/<target>/<folder>/, so "<folder>/<header>.h" is
# found by the target itself and by whoever links it, and by nobody else. A
# lower layer that includes a higher one fails to compile (tests/layers).

set(KELVORA_SOURCE_ROOT ${CMAKE_SOURCE_DIR}/src)

# kelvora_layer_headers(<target> <folder> [HEADERS <file>...])
#   Stages the headers of src/<folder> (only that folder, not its subfolders;
#   only HEADERS when given) and puts them on <target>'s include path.
function(kelvora_layer_headers target folder)
    cmake_parse_arguments(LAYER "" "" "HEADERS" ${ARGN})
    set(source_dir ${KELVORA_SOURCE_ROOT}/${folder})
    set(stage ${CMAKE_BINARY_DIR}/layers/${target})
    file(REMOVE_RECURSE ${stage})
    file(MAKE_DIRECTORY ${stage}/${folder})
    if(LAYER_HEADERS)
        list(TRANSFORM LAYER_HEADERS PREPEND ${source_dir}/ OUTPUT_VARIABLE headers)
    else()
        # Headers only, for the include path: every source is listed by hand.
        file(GLOB headers CONFIGURE_DEPENDS ${source_dir}/*.h)
    endif()
    foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${stage}/${folder}/${name} SYMBOLIC)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${stage})
    else()
        target_include_directories(${target} PUBLIC ${stage})
    endif()
endfunction()
