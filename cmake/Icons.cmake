# The icons of the menus, tool bars and picture tool buttons: a consistent set
# taken from the GNOME icon theme (Debian package gnome-icon-theme), copied at
# install time into the program folder as ICONS/16/<name>.png and
# ICONS/22/<name>.png. The program names icons by these names.
set(PV_ICON_THEME_DIR "/usr/share/icons/gnome" CACHE PATH "icon theme the program's icons come from")
set(PV_ICONS
  address-book-new application-exit applications-graphics applications-internet dialog-warning
  document-new document-open document-page-setup document-print document-properties document-save-as
  edit-clear edit-copy edit-cut edit-delete edit-paste emblem-photos emblem-readonly folder folder-open
  go-first go-jump go-last go-next go-previous help-about help-contents help-faq image-x-generic insert-image mail-send
  media-optical media-playback-start package-x-generic preferences-desktop-wallpaper preferences-system
  scanner system-file-manager system-search system-software-install tab-new utilities-system-monitor
  view-fullscreen view-refresh view-restore view-sort-ascending web-browser window-close x-office-address-book
  x-office-document zoom-fit-best zoom-in zoom-original zoom-out)

foreach(size 16 22)
  foreach(name ${PV_ICONS})
    file(GLOB found "${PV_ICON_THEME_DIR}/${size}x${size}/*/${name}.png")
    if(found)
      list(GET found 0 icon)
      # The theme links many names to one file: install the file itself.
      file(REAL_PATH "${icon}" icon)
      install(FILES "${icon}" DESTINATION ICONS/${size} RENAME ${name}.png)
    else()
      message(WARNING "icon ${name} (${size} pixels) not found in ${PV_ICON_THEME_DIR}: run scripts/install-deps.sh")
    endif()
  endforeach()
endforeach()
