; The installer for Windows, zelvo-convertor-VERSION-setup.exe, made by the
; zelvo-installer target (make windows-installer):
;   makensis -DVERSION=1.2.0 -DSTAGE=folder -DICON=zelvo_icon.ico -DOUTFILE=setup.exe windows_installer.nsi
; STAGE holds the three programs to install, stripped.
;
; It installs the window (zelvo-convertor.exe) and the two commands
; (zelvo-convert.exe, zelvo-dump.exe) for all users into Program Files, or
; for the user alone into the user's own programs folder (chosen on the
; first page, or /AllUsers and /CurrentUser), a Start-menu shortcut to the
; window, and an uninstaller that Apps & Features lists and that takes all
; of it away again.  Silently:
;   setup.exe /S [/AllUsers | /CurrentUser] [/D=folder]
;   uninstall.exe /S [/AllUsers | /CurrentUser]

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define PRODUCT "Zelvo Convertor"
!define UNINSTALL_LIST "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_LIST}\ZelvoConvertor"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

; Machine-wide where the user may, per-user otherwise or when asked.  The
; uninstall entry tells a later run which way and where the programs went.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${PRODUCT}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "UninstallString"
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 Zelvo Convertor developers, MIT License"

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\zelvo-convertor.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Zelvo Convertor"
  ; The folder that holds the programs' folder may be made for them alone
  ; (the user's own programs folder often is); the uninstaller then takes
  ; it away too, if nothing else has come into it.
  ${GetParent} "$INSTDIR" $0
  StrCpy $1 0
  ${IfNot} ${FileExists} "$0\*.*"
    StrCpy $1 1
  ${EndIf}
  ; So may the list of uninstall entries that this one goes into.
  StrCpy $2 0
  ClearErrors
  EnumRegKey $3 SHCTX "${UNINSTALL_LIST}" 0
  ${If} ${Errors}
    StrCpy $2 1
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${STAGE}/zelvo-convertor.exe"
  File "${STAGE}/zelvo-convert.exe"
  File "${STAGE}/zelvo-dump.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\zelvo-convertor.exe"

  ; SHCTX is HKLM for all users, HKCU for the user alone.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Zelvo Convertor developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zelvo-convertor.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "MadeParentFolder" $1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "MadeUninstallList" $2
SectionEnd

Section "Uninstall"
  ReadRegDWORD $1 SHCTX "${UNINSTALL_KEY}" "MadeParentFolder"
  ReadRegDWORD $2 SHCTX "${UNINSTALL_KEY}" "MadeUninstallList"
  Delete "$INSTDIR\zelvo-convertor.exe"
  Delete "$INSTDIR\zelvo-convert.exe"
  Delete "$INSTDIR\zelvo-dump.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${If} $1 == 1
    ${GetParent} "$INSTDIR" $0
    RMDir "$0"
  ${EndIf}
  Delete "${SHORTCUT}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${If} $2 == 1
    DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "${UNINSTALL_LIST}"
  ${EndIf}
SectionEnd

; ---------------------------------------------------------------------------
; Open with: Explorer offers the window for the collections' files (.alb,
; .ndx, .sng) under "Open with", which hands it the file as its one
; argument; the window never becomes their default program.  The
; uninstaller takes it all away again, and the extensions' keys too where
; only this made them.
!define OPEN_WITH_APP "Software\Classes\Applications\zelvo-convertor.exe"

; Tells Explorer that what opens which files has changed (SHCNE_ASSOCCHANGED).
!macro OpenWithChanged
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

; The window among the programs for files of TYPE: its SupportedTypes and
; the extension's OpenWithList, which leaves the extension's default alone.
!macro OpenWithType TYPE
  WriteRegStr SHCTX "${OPEN_WITH_APP}\SupportedTypes" "${TYPE}" ""
  WriteRegStr SHCTX "Software\Classes\${TYPE}\OpenWithList\zelvo-convertor.exe" "" ""
!macroend

!macro OpenWithTypeGone TYPE
  DeleteRegKey SHCTX "Software\Classes\${TYPE}\OpenWithList\zelvo-convertor.exe"
  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "Software\Classes\${TYPE}\OpenWithList"
  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "Software\Classes\${TYPE}"
!macroend

Section "-Open with"
  WriteRegStr SHCTX "${OPEN_WITH_APP}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr SHCTX "${OPEN_WITH_APP}\DefaultIcon" "" '"$INSTDIR\zelvo-convertor.exe",0'
  WriteRegStr SHCTX "${OPEN_WITH_APP}\shell\open\command" "" '"$INSTDIR\zelvo-convertor.exe" "%1"'
  !insertmacro OpenWithType .alb
  !insertmacro OpenWithType .ndx
  !insertmacro OpenWithType .sng
  !insertmacro OpenWithChanged
SectionEnd

Section "-un.Open with"
  !insertmacro OpenWithTypeGone .alb
  !insertmacro OpenWithTypeGone .ndx
  !insertmacro OpenWithTypeGone .sng
  DeleteRegKey SHCTX "${OPEN_WITH_APP}"
  ; A fresh user's Classes may have been made by the install alone.
  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "Software\Classes\Applications"
  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "Software\Classes"
  !insertmacro OpenWithChanged
SectionEnd
