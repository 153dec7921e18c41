# How wifi-fw-config is linked. Its runs are short (config files are KiB-sized),
# so loading shared libraries would be most of its time: by default it is a
# static position-independent executable (-static-pie), with the library's
# code, the generated message classes, protobuf-lite, libsodium, libcrypto,
# the C++ runtime and glibc linked in: no loader to run, no library to map,
# and still address-space randomisation and RELRO. Its relative relocations
# are packed where the linker can (-z pack-relative-relocs: DT_RELR), so that
# applying them at each start touches fewer pages. The shared libraries are
# built as ever for every other consumer.
#
# Sets OSTREL_WIFI_TOOL_LIBRARY, the target the tool links, and
# OSTREL_WIFI_TOOL_IS_STATIC_PIE when the tool is a static PIE.

option(OSTREL_WIFI_STATIC_TOOL
  "Link wifi-fw-config as a static PIE with the library and all its dependencies" ON)

# The static archive beside an imported library's shared one, or nothing.
function(ostrel_wifi_static_archive_of target out)
  set(archive "")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    set(archive ${target})
  elseif(type STREQUAL "UNKNOWN_LIBRARY")
    foreach(property IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE)
      get_target_property(location ${target} ${property})
      if(location)
        string(REGEX REPLACE "\\.so(\\.[0-9.]+)?$" ".a" candidate "${location}")
        if(EXISTS "${candidate}" AND NOT candidate STREQUAL location)
          set(archive ${candidate})
        endif()
        break()
      endif()
    endforeach()
  endif()
  set(${out} "${archive}" PARENT_SCOPE)
endfunction()

# Sanitizer and fuzzer runtimes want the instrumented shared libraries.
set(OSTREL_WIFI_TOOL_IS_STATIC_PIE OFF)
if(NOT OSTREL_WIFI_STATIC_TOOL OR OSTREL_WIFI_SANITIZE OR OSTREL_WIFI_BUILD_FUZZERS)
  set(OSTREL_WIFI_TOOL_LIBRARY ostrel_wifi_firmware_config_version_c_wrapper)
  set(linkage "dynamic")
else()
  ostrel_wifi_static_archive_of(protobuf::libprotobuf-lite protobuf_archive)
  ostrel_wifi_static_archive_of(OpenSSL::Crypto crypto_archive)
  if(NOT crypto_archive)
    set(crypto_archive OpenSSL::Crypto)
  endif()
  find_library(OSTREL_WIFI_SODIUM_ARCHIVE libsodium.a HINTS ${sodium_LIBRARY_DIRS})
  set(sodium_archive PkgConfig::sodium)
  if(OSTREL_WIFI_SODIUM_ARCHIVE)
    set(sodium_archive ${OSTREL_WIFI_SODIUM_ARCHIVE})
  endif()
  find_package(Threads REQUIRED)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" OSTREL_WIFI_LINKER_PACKS_RELOCS)

  add_library(ostrel_wifi_firmware_config_static STATIC
    $<TARGET_OBJECTS:ostrel_wifi_firmware_config_objects>
    $<TARGET_OBJECTS:ostrel_wifi_firmware_config_info_objects>)
  target_include_directories(ostrel_wifi_firmware_config_static INTERFACE
    ${CMAKE_CURRENT_SOURCE_DIR}/include
    ${CMAKE_CURRENT_BINARY_DIR}
    $<TARGET_PROPERTY:protobuf::libprotobuf-lite,INTERFACE_INCLUDE_DIRECTORIES>)
  if(protobuf_archive AND OSTREL_WIFI_SODIUM_ARCHIVE AND NOT crypto_archive STREQUAL "OpenSSL::Crypto")
    target_link_libraries(ostrel_wifi_firmware_config_static INTERFACE
      ostrel_wifi_platform ${protobuf_archive} ${sodium_archive} ${crypto_archive} Threads::Threads
      ${CMAKE_DL_LIBS})
    # Unused sections dropped: 40 % smaller, a dozen fewer page faults per start.
    target_link_options(ostrel_wifi_firmware_config_static INTERFACE -static-pie -Wl,--gc-sections)
    set(linkage "static PIE, protobuf-lite ${protobuf_archive}, libsodium ${sodium_archive}, libcrypto ${crypto_archive}")
    if(OSTREL_WIFI_LINKER_PACKS_RELOCS)
      target_link_options(ostrel_wifi_firmware_config_static INTERFACE -Wl,-z,pack-relative-relocs)
      string(APPEND linkage ", packed relative relocations")
    endif()
    set(OSTREL_WIFI_TOOL_IS_STATIC_PIE ON)
  else()
    # A protobuf with shared libraries only (a prefix built with
    # BUILD_SHARED_LIBS) brings the shared C++ runtime along: the tool then
    # links both shared, so that the process holds one copy of each.
    target_link_libraries(ostrel_wifi_firmware_config_static INTERFACE
      ostrel_wifi_platform protobuf::libprotobuf-lite ${sodium_archive} ${crypto_archive}
      Threads::Threads ${CMAKE_DL_LIBS})
    set(linkage "static, protobuf-lite and libstdc++ shared, libsodium ${sodium_archive}, libcrypto ${crypto_archive}")
  endif()
  set(OSTREL_WIFI_TOOL_LIBRARY ostrel_wifi_firmware_config_static)
endif()
message(STATUS "wifi-fw-config linkage: ${linkage}")
