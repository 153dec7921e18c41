# cmake --install: the two libraries, the public header with the generated
# one it includes, the schema, the tool and its manual page, the examples,
# a pkg-config file and a CMake package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(OSTREL_WIFI_PACKAGE ostrel_wifi_firmware_config)
set(OSTREL_WIFI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${OSTREL_WIFI_PACKAGE})

# Runpaths. Installed binaries find the installed libraries relative to
# themselves ($ORIGIN), and libraries from outside the system's directories
# (a protobuf prefix) by absolute path. Each installed binary is built with
# its install runpath, in a build tree laid out like the installed one (the
# libraries in lib/ as beside bin/): CMake's default, a build-tree runpath
# rewritten at install, is padded with empty entries to make room, and an
# empty entry makes the loader search the current directory.
set(lib_build_dir ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})
get_target_property(tool_build_dir wifi-fw-config BINARY_DIR)
file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH tool_to_lib ${tool_build_dir} ${lib_build_dir})
set(tool_runpath "$ORIGIN/${bin_to_lib}" "$ORIGIN/${tool_to_lib}")
list(REMOVE_DUPLICATES tool_runpath)  # one entry unless the bin directory is nested
set_target_properties(ostrel_wifi_firmware_config_version_c_wrapper ostrel_wifi_firmware_config_info_cc_proto
  PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${lib_build_dir})
set_target_properties(ostrel_wifi_firmware_config_version_c_wrapper PROPERTIES INSTALL_RPATH "$ORIGIN")
if(OSTREL_WIFI_TOOL_LIBRARY STREQUAL "ostrel_wifi_firmware_config_version_c_wrapper")
  set_target_properties(wifi-fw-config PROPERTIES INSTALL_RPATH "${tool_runpath}")
endif()
set_target_properties(wifi-fw-config ostrel_wifi_firmware_config_version_c_wrapper
                      ostrel_wifi_firmware_config_info_cc_proto
  PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH_USE_LINK_PATH ON)

set_target_properties(ostrel_wifi_firmware_config_version_c_wrapper PROPERTIES
  EXPORT_NAME firmware_config)
set_target_properties(ostrel_wifi_firmware_config_info_cc_proto PROPERTIES
  EXPORT_NAME config_info_proto)
target_include_directories(ostrel_wifi_firmware_config_version_c_wrapper
  INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(ostrel_wifi_firmware_config_info_cc_proto
  INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS ostrel_wifi_firmware_config_version_c_wrapper ostrel_wifi_firmware_config_info_cc_proto
  EXPORT ${OSTREL_WIFI_PACKAGE}-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS wifi-fw-config RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES tools/wifi-fw-config/wifi-fw-config.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES include/ostrel_wifi_firmware_config.h ${CONFIG_INFO_PROTO_HDRS}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES proto/ostrel_wifi_firmware_config_info.proto
  DESTINATION ${CMAKE_INSTALL_DATADIR}/${OSTREL_WIFI_PACKAGE})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples USE_SOURCE_PERMISSIONS)

install(EXPORT ${OSTREL_WIFI_PACKAGE}-targets NAMESPACE ostrel_wifi::
  DESTINATION ${OSTREL_WIFI_CMAKE_DIR})
configure_package_config_file(cmake/${OSTREL_WIFI_PACKAGE}-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/${OSTREL_WIFI_PACKAGE}-config.cmake
  INSTALL_DESTINATION ${OSTREL_WIFI_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${OSTREL_WIFI_PACKAGE}-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${OSTREL_WIFI_PACKAGE}-config.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/${OSTREL_WIFI_PACKAGE}-config-version.cmake
  DESTINATION ${OSTREL_WIFI_CMAKE_DIR})

# Relative to its own place, so that the installed tree can move. Its Libs
# carry the library directory as a runpath too: a program built with them
# starts without LD_LIBRARY_PATH, wherever the prefix is.
file(RELATIVE_PATH PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" PC_TO_PREFIX "${PC_TO_PREFIX}")
configure_file(cmake/ostrel-wifi-firmware-config.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/ostrel-wifi-firmware-config.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ostrel-wifi-firmware-config.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
