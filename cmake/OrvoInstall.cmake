# What `cmake --install` lays out, in three components that each stand alone:
#   plugin  the plug-in, the boundary headers except r7sdk.h, the CMake package
#   r7sdk   the stand-in SDK with its r7sdk.h; a host that has the real SDK
#           leaves it out and keeps the real SDK's header
#   tools   the back-office simulator and the example host, with what they read
#           and the two libraries they need to start
# Every component brings the package's config file, so find_package names
# whichever component is missing and how to add it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrvoAccess)

# The boundary headers, by name: what a host compiles against, nothing inside.
# Plain include directories, not a file set, so a consumer's older CMake
# reads the package.
add_library(orvo_headers INTERFACE)
add_library(OrvoAccess::headers ALIAS orvo_headers)
set_target_properties(orvo_headers PROPERTIES EXPORT_NAME headers)
target_include_directories(orvo_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${ORVO_INCLUDE_DIR}>)

install(TARGETS orvo_headers EXPORT OrvoAccessTargets COMPONENT plugin)
install(FILES
    ${PROJECT_SOURCE_DIR}/include/AccessManagerInterface.h
    ${PROJECT_SOURCE_DIR}/include/HostInterface.h
    ${PROJECT_SOURCE_DIR}/include/ConfigInterface.h
    ${PROJECT_SOURCE_DIR}/include/PublishedRecords.h
  DESTINATION ${ORVO_INCLUDE_DIR} COMPONENT plugin)
# The plug-in is loaded with dlopen, never linked: the package names it as a
# module (OrvoAccess::plugin) instead of exporting a linkable library.
install(TARGETS OrvoAccess LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT plugin)
install(EXPORT OrvoAccessTargets NAMESPACE OrvoAccess:: DESTINATION ${ORVO_PACKAGE_DIR} COMPONENT plugin)

install(TARGETS r7sdk EXPORT OrvoAccessR7sdkTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT r7sdk)
install(FILES ${PROJECT_SOURCE_DIR}/include/r7sdk.h DESTINATION ${ORVO_INCLUDE_DIR} COMPONENT r7sdk)
install(EXPORT OrvoAccessR7sdkTargets NAMESPACE OrvoAccess:: DESTINATION ${ORVO_PACKAGE_DIR} COMPONENT r7sdk)

set(ORVO_PLUGIN_FILE ${CMAKE_INSTALL_LIBDIR}/${CMAKE_SHARED_LIBRARY_PREFIX}OrvoAccess${CMAKE_SHARED_LIBRARY_SUFFIX})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/OrvoAccessConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/OrvoAccessConfig.cmake
  INSTALL_DESTINATION ${ORVO_PACKAGE_DIR}
  PATH_VARS ORVO_PLUGIN_FILE)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/OrvoAccessConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
foreach(component plugin r7sdk tools)
  install(FILES ${PROJECT_BINARY_DIR}/package/OrvoAccessConfig.cmake
    ${PROJECT_BINARY_DIR}/package/OrvoAccessConfigVersion.cmake
    DESTINATION ${ORVO_PACKAGE_DIR} COMPONENT ${component})
endforeach()

# The tools find the installed libraries, not the build's.
file(RELATIVE_PATH _orvo_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set(_orvo_tools "")
foreach(tool orvo-host orvo-simulator)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${_orvo_bin_to_lib}")
    list(APPEND _orvo_tools ${tool})
  endif()
endforeach()
if(_orvo_tools)
  install(TARGETS ${_orvo_tools} EXPORT OrvoAccessToolsTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(EXPORT OrvoAccessToolsTargets NAMESPACE OrvoAccess:: DESTINATION ${ORVO_PACKAGE_DIR} COMPONENT tools)
  # What the tools need to start, whichever other component is there: the
  # simulator links the stand-in SDK, the host loads the plug-in. The same
  # files the other two components install, so any mix of them agrees.
  install(TARGETS OrvoAccess r7sdk LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tools)
endif()

if(TARGET orvo-host)
  # The example host's defaults look beside its executable: the channel
  # file, StartOfferBat/TransParam.xml and the plug-in. The plug-in is reached
  # there through a link, and since a module's $ORIGIN is the folder of the
  # path it was loaded by, the SDK gets a link beside it too. The links are
  # made here and installed as files, so the install manifest lists them.
  install(FILES ${PROJECT_SOURCE_DIR}/tools/host/channel.ini DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/host/TransParam.xml
    DESTINATION ${CMAKE_INSTALL_BINDIR}/StartOfferBat COMPONENT tools)
  set(_orvo_links ${PROJECT_BINARY_DIR}/package/bin-links)
  file(MAKE_DIRECTORY ${_orvo_links})
  foreach(lib OrvoAccess r7sdk)
    set(_orvo_lib ${CMAKE_SHARED_LIBRARY_PREFIX}${lib}${CMAKE_SHARED_LIBRARY_SUFFIX})
    file(CREATE_LINK ${_orvo_bin_to_lib}/${_orvo_lib} ${_orvo_links}/${_orvo_lib} SYMBOLIC)
    install(FILES ${_orvo_links}/${_orvo_lib} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  endforeach()
endif()

if(TARGET orvo-simulator)
  # The installed simulator finds its default data set here, from its own folder.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/simulator/data/
    DESTINATION ${ORVO_SIM_DATA_INSTALL_DIR} COMPONENT tools)
endif()
