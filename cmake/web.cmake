# The library targets of the desktop build, made for emscripten. Debian's header-only libraries
# are reached through a folder of links, as emcc must not see /usr/include as a whole; it is a
# system folder so their headers raise no warnings of ours.
set(COLDCELLS_WEB_BULLET "" CACHE PATH "Bullet compiled for the browser (include/ and lib/)")
if(NOT EXISTS "${COLDCELLS_WEB_BULLET}/lib/libbullet-web.a")
  message(FATAL_ERROR "COLDCELLS_WEB_BULLET must name a Bullet built for the browser: use scripts/build-web.sh")
endif()

set(web_headers ${CMAKE_BINARY_DIR}/web-headers)
file(MAKE_DIRECTORY ${web_headers})
foreach(lib fmt glm nlohmann stb CLI)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "/usr/include/${lib} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${lib} ${web_headers}/${lib} SYMBOLIC)
endforeach()

add_library(web_headers INTERFACE)
target_include_directories(web_headers SYSTEM INTERFACE ${web_headers})
add_library(fmt::fmt ALIAS web_headers)
add_library(glm::glm ALIAS web_headers)
add_library(nlohmann_json::nlohmann_json ALIAS web_headers)
target_compile_definitions(web_headers INTERFACE FMT_HEADER_ONLY)

add_library(web_openal INTERFACE)
target_link_options(web_openal INTERFACE -lopenal)
add_library(OpenAL::OpenAL ALIAS web_openal)

add_library(web_gles INTERFACE)
target_link_options(web_gles INTERFACE -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
add_library(PkgConfig::GLES ALIAS web_gles)

add_library(web_bullet STATIC IMPORTED GLOBAL)
set_target_properties(web_bullet PROPERTIES IMPORTED_LOCATION ${COLDCELLS_WEB_BULLET}/lib/libbullet-web.a)
target_include_directories(web_bullet SYSTEM INTERFACE ${COLDCELLS_WEB_BULLET}/include)
add_library(PkgConfig::BULLET ALIAS web_bullet)

# The platform layer of the browser is emscripten's html5 API, not SDL.
add_library(web_sdl_none INTERFACE)
add_library(SDL2::SDL2 ALIAS web_sdl_none)

# Exceptions are off by default in emcc; loading relies on them (a bad JSON file throws).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
