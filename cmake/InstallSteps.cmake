# Install-time steps of Install.cmake, run inside the install script. Files are
# made under the staging root $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}; what is made
# here goes into the install manifest beside the installed files, named as
# CMake names those: by their path under the prefix, without DESTDIR.

set(kestrum_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

macro(kestrum_note_installed relative)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/${relative}")
endmacro()

# A symbolic link at LINK (relative to the prefix) pointing at TARGET; replaces an older one.
macro(kestrum_install_link link target)
    message(STATUS "Linking: ${kestrum_root}/${link} -> ${target}")
    get_filename_component(_kestrum_dir "${kestrum_root}/${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${_kestrum_dir}")
    file(CREATE_LINK "${target}" "${kestrum_root}/${link}" SYMBOLIC)
    kestrum_note_installed("${link}")
endmacro()

# The menu entry, naming the program by its installed path.
macro(kestrum_install_desktop_entry)
    set(BINDIR "${CMAKE_INSTALL_PREFIX}/bin")
    set(_kestrum_entry share/applications/org.example.kestrum.desktop)
    message(STATUS "Installing: ${kestrum_root}/${_kestrum_entry}")
    configure_file("${KESTRUM_SOURCE_DIR}/desktop/org.example.kestrum.desktop.in" "${kestrum_root}/${_kestrum_entry}"
                   @ONLY)
    kestrum_note_installed("${_kestrum_entry}")
endmacro()

# An empty phone book at BOOK (relative to the prefix) unless something is there already.
macro(kestrum_install_phone_book book)
    if(EXISTS "${kestrum_root}/${book}" OR IS_SYMLINK "${kestrum_root}/${book}")
        message(STATUS "Phone book kept: ${kestrum_root}/${book}")
    else()
        execute_process(COMMAND "${KESTRUM_MAKEBOOK}" "${kestrum_root}/${book}" RESULT_VARIABLE _kestrum_rc)
        if(NOT _kestrum_rc EQUAL 0)
            message(FATAL_ERROR "Could not make the phone book ${kestrum_root}/${book}")
        endif()
        message(STATUS "Phone book made, empty: ${kestrum_root}/${book}")
    endif()
endmacro()

# The list of what was installed, relative to the prefix, for scripts/uninstall.
macro(kestrum_write_installed_list listed)
    set(_kestrum_lines "${listed}\n")
    foreach(_kestrum_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        file(RELATIVE_PATH _kestrum_rel "${CMAKE_INSTALL_PREFIX}" "${_kestrum_file}")
        if(NOT _kestrum_rel MATCHES "^\\.\\./")
            string(APPEND _kestrum_lines "${_kestrum_rel}\n")
        endif()
    endforeach()
    message(STATUS "Installing: ${kestrum_root}/${listed}")
    file(WRITE "${kestrum_root}/${listed}" "${_kestrum_lines}")
endmacro()
