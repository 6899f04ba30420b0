# Install rules and the Debian package (cpack -G DEB, run by scripts/package.sh
# with CMAKE_INSTALL_PREFIX=/usr). The program finds its shared files at
# <folder of its binary>/../share/zhangbu.
include(GNUInstallDirs)

set(ZB_APP_ID cn.lichuan.zhangbu)
set(ZB_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZB_DIST_DIR_SOURCE ${PROJECT_SOURCE_DIR}/dist)
set(ZB_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

# Man pages and the changelog are compressed at build time with gzip -9n (no name,
# no time stamp), so the same sources give the same package.
set(ZB_GZIPPED)
foreach(source IN ITEMS man/zhangbu.1 man/zhangbu-ledger.1 changelog)
  cmake_path(GET source FILENAME name)
  add_custom_command(
    OUTPUT ${ZB_PACKAGING_OUT}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZB_PACKAGING_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${ZB_PACKAGING_DIR}/${source} ${ZB_PACKAGING_OUT}/${name}
    COMMAND gzip -9nf ${ZB_PACKAGING_OUT}/${name}
    DEPENDS ${ZB_PACKAGING_DIR}/${source}
    COMMENT "Compressing packaging/${source}"
    VERBATIM)
  list(APPEND ZB_GZIPPED ${ZB_PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(zb_package_docs ALL DEPENDS ${ZB_GZIPPED})

install(TARGETS zhangbu zhangbu-ledger RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(ZB_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/zhangbu)
install(FILES ${ZB_DIST_DIR_SOURCE}/opt/xmz.dll ${ZB_DIST_DIR_SOURCE}/opt/xms.dll ${ZB_DIST_DIR_SOURCE}/opt/cy.dll
              ${ZB_DIST_DIR_SOURCE}/opt/import-rules.ini
        DESTINATION ${ZB_SHARE_DIR}/opt)
install(FILES ${ZB_DIST_DIR_SOURCE}/help.html ${ZB_DIST_DIR_SOURCE}/zhangbu.png
              ${ZB_DIST_DIR_SOURCE}/示例账单-支付宝.csv ${ZB_DIST_DIR_SOURCE}/示例账单-微信支付.csv
              ${ZB_DIST_DIR_SOURCE}/示例账单-微信支付（解压密码123456）.zip
        DESTINATION ${ZB_SHARE_DIR})

install(FILES ${ZB_PACKAGING_DIR}/${ZB_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZB_PACKAGING_DIR}/${ZB_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${ZB_PACKAGING_DIR}/icons/${ZB_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN ITEMS 48 128 256)
  install(FILES ${ZB_PACKAGING_DIR}/icons/${ZB_APP_ID}-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${ZB_APP_ID}.png)
endforeach()
install(FILES ${ZB_PACKAGING_OUT}/zhangbu.1.gz ${ZB_PACKAGING_OUT}/zhangbu-ledger.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZB_PACKAGING_DIR}/copyright ${ZB_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zhangbu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "栎川账簿开发组 <zhangbu@lichuan.cn>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME zhangbu)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "栎川账簿开发组 <zhangbu@lichuan.cn>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-calc, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "household journal of income and expense (Lichuan Ledger)
Lichuan Ledger (栎川账簿) keeps a household's income and expense in an
encrypted ledger, with a Chinese user interface. It shows the balance since
an opening balance, finds entries with filtered searches and their total,
exports them to a spreadsheet and sums them by day, month, year, member and
item. It imports WeChat Pay and Alipay bills and bank statements.
.
A recovery code opens the ledger when the login password is lost; deleted
entries go to a recycle bin, changes can be undone and a backup is made every
day. The zhangbu-ledger tool makes portable program folders, checks, backs up
and restores ledgers, and resets the login password.")
include(CPack)
