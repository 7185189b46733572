# tessel_proto(NAME PROTOS a.proto ... [DIR folder] [CPP]): runs protoc at build time on
# .proto files of the current source folder (or its sub-folder DIR, their import root). Always makes the descriptor set ${NAME}_SET (a file
# `protoc --include_imports -o` writes) behind the target ${NAME}_set; with CPP also the
# static library NAME of the generated C++ classes.
function(tessel_proto name)
    cmake_parse_arguments(ARG "CPP" "DIR" "PROTOS" ${ARGN})
    set(root ${CMAKE_CURRENT_SOURCE_DIR})
    if(ARG_DIR)
        set(root ${root}/${ARG_DIR})
    endif()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${name})
    set(set_file ${out}/${name}.pb)
    set(outputs ${set_file})
    set(sources)
    set(protos)
    foreach(proto IN LISTS ARG_PROTOS)
        list(APPEND protos ${root}/${proto})
        get_filename_component(stem ${proto} NAME_WE)
        list(APPEND sources ${out}/${stem}.pb.cc)
    endforeach()
    set(cpp_option)
    if(ARG_CPP)
        set(cpp_option --cpp_out=${out})
        list(APPEND outputs ${sources})
    endif()
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        COMMAND ${TESSEL_PROTOC} --proto_path=${root} --include_imports
                -o ${set_file} ${cpp_option} ${protos}
        DEPENDS ${protos}
        COMMENT "protoc: ${name}")
    add_custom_target(${name}_set DEPENDS ${set_file})
    set(${name}_SET ${set_file} PARENT_SCOPE)
    if(ARG_CPP)
        add_library(${name} STATIC ${sources})
        tessel_defaults(${name})
        # Generated code is not held to the project's warnings.
        target_compile_options(${name} PRIVATE -w)
        target_include_directories(${name} PUBLIC ${out})
        target_link_libraries(${name} PUBLIC PkgConfig::PROTOBUF)
    endif()
endfunction()
