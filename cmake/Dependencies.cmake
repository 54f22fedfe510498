# Every outside library comes from a Debian package (scripts/install-deps lists them).
find_package(PkgConfig REQUIRED)

if(HF_FUZZ)
  # The fuzz build links only the libraries the decoders under test use.
  find_package(nlohmann_json 3.11 REQUIRED)
  find_package(OpenSSL REQUIRED)
  return()
endif()

find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(CLI11 REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(SDL2 REQUIRED)
find_package(SDL2_image REQUIRED)
# PNG writing without SDL, so that the map tool starts without loading it.
find_package(PNG REQUIRED)
find_package(SDL2_ttf REQUIRED)
find_package(SDL2_mixer REQUIRED)
find_package(box2d REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PostgreSQL REQUIRED)

pkg_check_modules(ENET REQUIRED IMPORTED_TARGET GLOBAL libenet)
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET GLOBAL hiredis)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
pkg_check_modules(IMGUI_PC REQUIRED IMPORTED_TARGET GLOBAL imgui)

# Dear ImGui's SDL2 and SDL_Renderer backends ship as sources in the Debian package.
set(HF_IMGUI_BACKENDS_DIR /usr/share/doc/libimgui-dev/examples/backends)
add_library(hf_imgui_backends STATIC
  ${HF_IMGUI_BACKENDS_DIR}/imgui_impl_sdl.cpp
  ${HF_IMGUI_BACKENDS_DIR}/imgui_impl_sdlrenderer.cpp)
target_include_directories(hf_imgui_backends SYSTEM PUBLIC /usr/include/imgui /usr/include/imgui/backends)
target_link_libraries(hf_imgui_backends PUBLIC PkgConfig::IMGUI_PC SDL2::SDL2)
