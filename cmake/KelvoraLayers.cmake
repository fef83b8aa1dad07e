# Layers the build enforces. Each folder of src/ is a target of its own, and a
# target's include path holds only its own folder's headers: they are staged
# as links under build/layers/<target>/<folder>/, so "<folder>/<header>.h" is
# found by the target itself and by whoever links it, and by nobody else. A
# lower layer that includes a higher one fails to compile (tests/layers).
#
# The folders' CMakeLists.txt are the one list of their sources; the fuzz
# project adds the folders it builds as they are, so this file finds src/
# from where it lies, not from the top of the project.

get_filename_component(KELVORA_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/../src ABSOLUTE)

# kelvora_layer_headers(<target> <folder> [PART] [HEADERS <file>...])
#   Puts the headers of src/<folder> (not its subfolders) that <target> owns
#   on its include path: the header beside each of its sources there (same
#   name, ".h"), and the folder's headers that have no source of their own.
#   A PART of a folder, a target others take without the rest of the folder,
#   owns only the headers beside its sources and the source-less headers it
#   names in HEADERS (a header-only part names all of its headers).
function(kelvora_layer_headers target folder)
    cmake_parse_arguments(LAYER "PART" "" "HEADERS" ${ARGN})
    set(source_dir ${KELVORA_SOURCE_ROOT}/${folder})
    # Headers only, to find which exist: every source is listed by hand.
    file(GLOB folder_headers CONFIGURE_DEPENDS ${source_dir}/*.h)

    set(headers)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(sources ${target} SOURCES)
        get_target_property(target_dir ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${target_dir} NORMALIZE
                OUTPUT_VARIABLE source_path)
            cmake_path(GET source_path PARENT_PATH parent)
            cmake_path(REPLACE_EXTENSION source_path LAST_ONLY .h OUTPUT_VARIABLE beside)
            if(parent STREQUAL source_dir AND beside IN_LIST folder_headers)
                list(APPEND headers ${beside})
            endif()
        endforeach()
    endif()
    if(NOT LAYER_PART)
        foreach(header IN LISTS folder_headers)
            cmake_path(REPLACE_EXTENSION header LAST_ONLY .cpp OUTPUT_VARIABLE own_source)
            if(NOT EXISTS ${own_source})
                list(APPEND headers ${header})
            endif()
        endforeach()
    endif()
    foreach(name IN LISTS LAYER_HEADERS)
        if(NOT EXISTS ${source_dir}/${name})
            message(FATAL_ERROR "kelvora_layer_headers(${target}): no src/${folder}/${name}")
        endif()
        list(APPEND headers ${source_dir}/${name})
    endforeach()
    list(REMOVE_DUPLICATES headers)

    set(stage ${CMAKE_BINARY_DIR}/layers/${target})
    file(REMOVE_RECURSE ${stage})
    file(MAKE_DIRECTORY ${stage}/${folder})
    foreach(header IN LISTS headers)
        get_filename_component(name ${header} NAME)
        file(CREATE_LINK ${header} ${stage}/${folder}/${name} SYMBOLIC)
    endforeach()
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${stage})
    else()
        target_include_directories(${target} PUBLIC ${stage})
    endif()
endfunction()
