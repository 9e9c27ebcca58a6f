# Read by CPack once per generator. The Debian changelog and copyright file are
# installed only as the component "debian", which a plain `cmake --install`
# leaves out; the .deb takes it in beside everything else, in one package.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL Unspecified debian)
endif()
