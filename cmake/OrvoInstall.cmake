# What `cmake --install` lays out, in three components:
#   plugin  the plug-in, the boundary headers and the CMake package
#   r7sdk   the stand-in SDK; a host that has the real SDK leaves it out
#   tools   the back-office simulator and the example host, with what they read
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrvoAccess)

# The boundary headers, by name: what a host compiles against, nothing inside.
add_library(orvo_headers INTERFACE)
add_library(OrvoAccess::headers ALIAS orvo_headers)
set_target_properties(orvo_headers PROPERTIES EXPORT_NAME headers)
target_sources(orvo_headers INTERFACE
  FILE_SET HEADERS
  BASE_DIRS ${PROJECT_SOURCE_DIR}/include
  FILES
    ${PROJECT_SOURCE_DIR}/include/AccessManagerInterface.h
    ${PROJECT_SOURCE_DIR}/include/HostInterface.h
    ${PROJECT_SOURCE_DIR}/include/ConfigInterface.h
    ${PROJECT_SOURCE_DIR}/include/PublishedRecords.h
    ${PROJECT_SOURCE_DIR}/include/r7sdk.h)

install(TARGETS orvo_headers EXPORT OrvoAccessTargets
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT plugin)
# The plug-in is loaded with dlopen, never linked: the package names it as a
# module (OrvoAccess::plugin) instead of exporting a linkable library.
install(TARGETS OrvoAccess LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT plugin)
install(EXPORT OrvoAccessTargets NAMESPACE OrvoAccess:: DESTINATION ${ORVO_PACKAGE_DIR} COMPONENT plugin)

install(TARGETS r7sdk EXPORT OrvoAccessR7sdkTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT r7sdk)
install(EXPORT OrvoAccessR7sdkTargets NAMESPACE OrvoAccess:: DESTINATION ${ORVO_PACKAGE_DIR} COMPONENT r7sdk)

set(ORVO_PLUGIN_FILE ${CMAKE_INSTALL_LIBDIR}/${CMAKE_SHARED_LIBRARY_PREFIX}OrvoAccess${CMAKE_SHARED_LIBRARY_SUFFIX})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/OrvoAccessConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/OrvoAccessConfig.cmake
  INSTALL_DESTINATION ${ORVO_PACKAGE_DIR}
  PATH_VARS ORVO_PLUGIN_FILE)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/OrvoAccessConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/OrvoAccessConfig.cmake
  ${PROJECT_BINARY_DIR}/package/OrvoAccessConfigVersion.cmake
  DESTINATION ${ORVO_PACKAGE_DIR} COMPONENT plugin)

# The tools find the installed libraries, not the build's.
file(RELATIVE_PATH _orvo_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
foreach(tool orvo-host orvo-simulator)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${_orvo_bin_to_lib}")
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endif()
endforeach()

if(TARGET orvo-host)
  # The example host's defaults look beside its executable: the channel
  # file, StartOfferBat/TransParam.xml and the plug-in. The plug-in is reached
  # there through a link, and since a module's $ORIGIN is the folder of the
  # path it was loaded by, the SDK gets a link beside it too.
  install(FILES ${PROJECT_SOURCE_DIR}/tools/host/channel.ini DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/host/TransParam.xml
    DESTINATION ${CMAKE_INSTALL_BINDIR}/StartOfferBat COMPONENT tools)
  foreach(lib OrvoAccess r7sdk)
    set(_orvo_lib ${CMAKE_SHARED_LIBRARY_PREFIX}${lib}${CMAKE_SHARED_LIBRARY_SUFFIX})
    install(CODE "
      set(_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${_orvo_lib}\")
      message(STATUS \"Installing: \${_link} -> ${_orvo_bin_to_lib}/${_orvo_lib}\")
      file(CREATE_LINK \"${_orvo_bin_to_lib}/${_orvo_lib}\" \"\${_link}\" SYMBOLIC)"
      COMPONENT tools)
  endforeach()
endif()

if(TARGET orvo-simulator)
  # The simulator's own default names the source tree; an installed one is
  # given this data set with --data.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/simulator/data/
    DESTINATION ${CMAKE_INSTALL_DATADIR}/OrvoAccess/simulator COMPONENT tools)
endif()
