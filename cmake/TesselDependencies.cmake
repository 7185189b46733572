# Every dependency comes from a Debian package (tools/setup.sh installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
include(GoogleTest)
if(TESSEL_BENCH)
    find_package(benchmark REQUIRED)
endif()

pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(PROTOBUF REQUIRED IMPORTED_TARGET protobuf)
# protoc makes the descriptor sets and generated code of tests, benchmarks and examples.
find_program(TESSEL_PROTOC protoc REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/TesselProto.cmake)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CURL REQUIRED)
find_package(CLI11 REQUIRED)

# Lua modules linked statically into the host (Debian ships the .a archives).
function(tessel_static_lua_module name archive)
    find_library(${name}_ARCHIVE NAMES ${archive} REQUIRED)
    add_library(tessel::${name} STATIC IMPORTED GLOBAL)
    set_target_properties(tessel::${name} PROPERTIES IMPORTED_LOCATION ${${name}_ARCHIVE})
endfunction()
tessel_static_lua_module(lua_cjson liblua5.1-cjson.a)
tessel_static_lua_module(lua_lpeg liblua5.1-lpeg.a)
tessel_static_lua_module(lua_socket liblua5.1-socket.a)
set(TESSEL_LUA51_INCLUDE /usr/include/lua5.1)

# Header-only libraries.
set(TESSEL_STB_INCLUDE /usr/include/stb)
# The compiled stb library (Ogg Vorbis decoding).
find_library(TESSEL_STB_LIBRARY stb REQUIRED)
add_library(tessel::asio INTERFACE IMPORTED GLOBAL)
target_compile_definitions(tessel::asio INTERFACE ASIO_STANDALONE)
