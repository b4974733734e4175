# A per-user install that keeps the phone book beside the programs:
#   cmake --install build --prefix ~/.local
# puts the program folder at PREFIX/lib/kestrum (the programs and Main.mdb), links
# the programs into PREFIX/bin, and the menu entry, icon, metainfo and manual
# pages under PREFIX/share. An existing phone book is never touched. The first
# install takes the contacts of the built program's book (build/Main.mdb, from the
# quick start) along, when there are any; an empty book is made otherwise.

find_program(KESTRUM_SQLITE3 sqlite3)  # Debian package sqlite3

set(program_dir lib/kestrum)

# The steps that run at install time, when the prefix is known.
install(CODE "
    set(KESTRUM_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
    set(KESTRUM_MAKEBOOK \"$<TARGET_FILE:kestrum_makebook>\")
    set(KESTRUM_SQLITE3 \"${KESTRUM_SQLITE3}\")
    if(NOT DEFINED KESTRUM_QUICK_START_BOOK)
        set(KESTRUM_QUICK_START_BOOK \"${CMAKE_BINARY_DIR}/Main.mdb\")
    endif()
    include(\"${CMAKE_CURRENT_LIST_DIR}/InstallSteps.cmake\")
")

foreach(program kestrum kestrum-book kestrum-tel)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${program_dir})
        # A relative link, so that the tree can be moved (and staged under DESTDIR).
        install(CODE "kestrum_install_link(bin/${program} ../${program_dir}/${program})")
    endif()
endforeach()

install(FILES ${KESTRUM_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps)
foreach(png ${KESTRUM_ICON_PNGS})
    cmake_path(GET png PARENT_PATH size_dir)
    cmake_path(GET size_dir FILENAME size)
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}/apps)
endforeach()
install(FILES ${KESTRUM_METAINFO} DESTINATION share/metainfo)

install(FILES ${KESTRUM_MANUAL_PAGES} DESTINATION share/man/man1)

install(CODE "
    kestrum_install_desktop_entry()
    kestrum_install_phone_book(${program_dir}/Main.mdb)
    kestrum_write_installed_list(share/kestrum/installed-files)
")
