; The station's installer for 64-bit Windows. Built by the build's "installer" target, which passes
;   VERSION  the station's version
;   DEPLOY   the folder the install rules filled (bin\, share\)
;   OUTFILE  where the installer goes
; Silent: "station-setup-VERSION.exe /S /D=DIR" installs into DIR (/D last, unquoted, as NSIS reads it);
; "uninstall.exe /S" in DIR removes it again. The uninstaller removes exactly the files it installed and
; the folders they leave empty: a home kept anywhere, the program folder included (the console's home
; when it is started without a station.cmd), keeps its settings, logs and data.
; a 64-bit installer (the station is 64-bit only): its registry view and Program Files are the 64-bit ones
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Station"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Station"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

Section "Station (programs, console, MQ stand-in, demo templates)" SecPrograms
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${DEPLOY}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\station.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Start-menu entry for the console" SecStartMenu
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  SetOutPath "$INSTDIR\bin"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT} console.lnk" "$INSTDIR\bin\station.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

; Off unless chosen: the headless station as the service "station", started by hand, in the program
; folder's home; "stationctl service install --home DIR" registers it for another home instead.
Section /o "Service (stationctl run as a Windows service)" SecService
  ExecWait '"$INSTDIR\bin\stationctl.exe" service install --home "$INSTDIR\bin"' $0
  ${If} $0 != 0
    DetailPrint "stationctl service install failed ($0)"
    SetErrors
  ${EndIf}
SectionEnd

Section "Uninstall"
  ; a service of this installation first, while its program is still there (none: nothing to do)
  ExecWait '"$INSTDIR\bin\stationctl.exe" service remove' $0
  !include "${DEPLOY}\..\uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT} console.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Uninstall ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
