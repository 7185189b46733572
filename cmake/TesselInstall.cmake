# Installs Tessel as a library for other programs:
#   include/tessel/<folder>/*.h   the headers of every layer folder
#   lib/libtessel_*.a             the static libraries
#   share/tessel/runtime/*.lua    the runtime's base scripts
#   lib/cmake/Tessel/             the package: find_package(Tessel) gives Tessel::tessel
# Included once from the root CMakeLists.txt after the layer folders are added.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(TESSEL_INSTALL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tessel)
set(TESSEL_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tessel)
set(TESSEL_INSTALL_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/tessel)

# Layer folders whose headers and libraries make up the library (the command and the
# example programs are not part of it).
set(TESSEL_LIBRARY_FOLDERS ${TESSEL_FOLDERS})
list(REMOVE_ITEM TESSEL_LIBRARY_FOLDERS apps/tessel examples)

# The library targets the layer folders define. Their include directories name the
# source and build trees; installed, they name the header folder instead.
function(tessel_library_targets out)
    set(targets)
    foreach(folder IN LISTS TESSEL_LIBRARY_FOLDERS)
        if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
            continue()
        endif()
        get_property(defined DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS defined)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "STATIC_LIBRARY")
                list(APPEND targets ${target})
            endif()
        endforeach()
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(tessel_install_library target)
    get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    set(relocatable)
    foreach(dir IN LISTS dirs)
        list(APPEND relocatable $<BUILD_INTERFACE:${dir}>)
    endforeach()
    list(APPEND relocatable $<INSTALL_INTERFACE:${TESSEL_INSTALL_INCLUDE_DIR}>)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${relocatable}")
    install(TARGETS ${target} EXPORT TesselTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

tessel_library_targets(TESSEL_LIBRARIES)
foreach(target IN LISTS TESSEL_LIBRARIES)
    tessel_install_library(${target})
endforeach()

# Tessel::tessel: every library (they refer to each other; the linker sorts them out).
add_library(tessel_all INTERFACE)
set_target_properties(tessel_all PROPERTIES EXPORT_NAME tessel)
target_link_libraries(tessel_all INTERFACE ${TESSEL_LIBRARIES})
install(TARGETS tessel_all EXPORT TesselTargets)

foreach(folder IN LISTS TESSEL_LIBRARY_FOLDERS)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
        install(DIRECTORY ${folder}/ DESTINATION ${TESSEL_INSTALL_INCLUDE_DIR}/${folder}
                FILES_MATCHING PATTERN "*.h")
    endif()
endforeach()
install(DIRECTORY runtime/ DESTINATION ${TESSEL_INSTALL_SHARE_DIR}/runtime FILES_MATCHING PATTERN "*.lua")

install(EXPORT TesselTargets NAMESPACE Tessel:: DESTINATION ${TESSEL_INSTALL_CMAKE_DIR})
configure_package_config_file(cmake/TesselConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/TesselConfig.cmake
    INSTALL_DESTINATION ${TESSEL_INSTALL_CMAKE_DIR}
    PATH_VARS TESSEL_INSTALL_SHARE_DIR)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TesselConfig.cmake DESTINATION ${TESSEL_INSTALL_CMAKE_DIR})
