# `cmake --install`: the program, its desktop entry (named for the application identifier, as the
# window's desktop file name is) and its icons in the hicolor theme.
include(GNUInstallDirs)
configure_file("${CMAKE_CURRENT_LIST_DIR}/zorvik-call.desktop.in"
  "${CMAKE_CURRENT_BINARY_DIR}/generated/${ZC_APP_IDENTIFIER}.desktop" @ONLY)
install(PROGRAMS "$<TARGET_FILE:zorvik-call>" DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/generated/${ZC_APP_IDENTIFIER}.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach(size IN ITEMS 16 32 48 64 128)
  install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/icons/group/icon-${size}.png"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME "${ZC_APP_IDENTIFIER}.png")
endforeach()
install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/icons/128x128@2x.png"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps" RENAME "${ZC_APP_IDENTIFIER}.png")
