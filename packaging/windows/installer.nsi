; The Windows installer of the launcher (NSIS 3, makensis from Debian). Built by the `installer` target
; of the Windows build (cmake/WindowsInstaller.cmake), which defines:
;   VERSION  the launcher's version (major.minor.patch)
;   BIN      the folder with updater.exe, updater-service.exe and WebView2Loader.dll
;   OUTFILE  the installer to write
;   SETTINGS the build's installer-settings.nsh, which defines from the build's settings
;            (cmake/Settings.cmake):
;     PRODUCT       the product's name: the install folder, the shortcuts, the installed programs' entry
;     UNINSTALL_ID  the uninstall entry's key, one per product (appIdentifier), which the launcher also
;                   writes its version into (src/platform/windows/installation.cpp)
;     DATA_FOLDER   the launcher's identifier (appIdentifier), its data folder's name
;   Left out, they are the default build's.
; It installs for the current user without administrator rights, under %LOCALAPPDATA%\Programs, where
; the launcher can replace itself when it updates. The launcher works in its own folder, so the game is
; installed beside it; the uninstaller keeps the game and the accounts unless the player asks (the
; component "Arquivos do jogo e contas", or /PURGE on the command line). /S runs either silently.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
; Sharp text on scaled screens (150 %), as the launcher's own manifest asks.
ManifestDPIAware true

!ifdef SETTINGS
  !include /CHARSET=UTF8 "${SETTINGS}"
!endif
!ifndef PRODUCT
  !define PRODUCT "Velquo Launcher"
!endif
!ifndef UNINSTALL_ID
  !define UNINSTALL_ID "VelquoLauncher"
!endif
!ifndef DATA_FOLDER
  !define DATA_FOLDER "com.updater.dev"
!endif
!define PUBLISHER "Dunmarsh Games"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${UNINSTALL_ID}"

!include "MUI2.nsh"
!include "FileFunc.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1046 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${PRODUCT}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${CMAKE_SOURCE}\packaging\windows\velquo-launcher.ico"
!define MUI_UNICON "${CMAKE_SOURCE}\packaging\windows\velquo-launcher.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\updater.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${BIN}\updater.exe"
  File "${BIN}\updater-service.exe"
  File "${BIN}\WebView2Loader.dll"
  File "${BIN}\WebView2Loader.LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcuts start the launcher in its folder, the game's folder.
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\updater.exe"
  CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\updater.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\updater.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "un.${PRODUCT}" SecUnProgram
  SectionIn RO
  Delete "$INSTDIR\updater.exe"
  Delete "$INSTDIR\updater-service.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2Loader.LICENSE.txt"
  ; Left by a launcher that replaced the sidecar or the loader while they ran.
  Delete "$INSTDIR\updater-service.exe.old"
  Delete "$INSTDIR\WebView2Loader.dll.old"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Gone only when nothing of the game is left in it.
  RMDir "$INSTDIR"
SectionEnd

; Asked once more: the game may be gigabytes to download again. /S with /PURGE asks nothing.
Section /o "un.Arquivos do jogo e contas" SecUnData
  MessageBox MB_YESNO|MB_ICONEXCLAMATION|MB_DEFBUTTON2 \
    "O jogo instalado e as contas salvas em $INSTDIR serão apagados e o jogo terá de ser baixado de novo. Apagar mesmo assim?" \
    /SD IDYES IDYES purge
  DetailPrint "O jogo e as contas foram mantidos em $INSTDIR."
  Goto purged
  purge:
  RMDir /r "$INSTDIR"
  RMDir /r "$LOCALAPPDATA\${DATA_FOLDER}"
  purged:
SectionEnd

LangString DESC_UnData ${LANG_PORTUGUESEBR} "Apaga também o jogo instalado, as contas salvas e os dados do launcher."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnData} $(DESC_UnData)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  IfErrors +2
    SectionSetFlags ${SecUnData} ${SF_SELECTED}
FunctionEnd
