; The uninstaller, uninstall.exe, which the installer puts into the program
; folder; made by the zelvo-installer target before the installer:
;   makensis -DVERSION=1.2.0 -DICON=zelvo_icon.ico -DWINDOW_MUTEX=name -DPUBLISHER=who
;            -DLEGAL_COPYRIGHT=line -DOUTFILE=uninstall.exe windows_uninstaller.nsi
;
; A program of its own rather than NSIS's built-in uninstaller, which
; starts a copy of itself from the temporary folder and ends at once with 0:
; this one runs where it is, so that its exit code is the outcome and
; nothing of it stays in %TEMP%.  It takes away what the installer put in
; the folder it stands in, for the scope whose entry names that folder: the
; programs and texts, the shortcuts, the folder's entry in PATH and the
; uninstall entry; then a console of Windows' own removes uninstall.exe and
; the folder once this process has ended.  While the window runs it changes
; nothing and ends with 2.  Silently:
;   uninstall.exe /S

!include windows_installer_common.nsh
!include MUI2.nsh

Name "${PRODUCT} ${VERSION}"
Caption "${PRODUCT} ${VERSION} Uninstall"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
RequestExecutionLevel highest
!define MUI_ICON "${ICON}"
ShowInstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} Uninstall"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${LEGAL_COPYRIGHT}"

!define MUI_PAGE_HEADER_TEXT "Uninstalling ${PRODUCT}"
!define MUI_PAGE_HEADER_SUBTEXT "Removing ${PRODUCT} from $INSTDIR."
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "${PRODUCT} is removed"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Its folder goes as soon as this window is closed."
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  !insertmacro RefuseWhileTheWindowRuns "uninstaller"
  StrCpy $INSTDIR $EXEDIR
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $EXEDIR
    StrCpy $AllUsers 1
    SetShellVarContext all
    UserInfo::GetAccountType
    Pop $2
    ${If} $2 != "Admin"
    ${AndIf} $2 != "Power"
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is installed for all users: run the uninstaller as an administrator." /SD IDOK
      SetErrorLevel ${kExitNotPossible}
      Quit
    ${EndIf}
  ${ElseIf} $1 == $EXEDIR
    StrCpy $AllUsers 0
    SetShellVarContext current
  ${Else}
    MessageBox MB_OK|MB_ICONSTOP "No installation of ${PRODUCT} is registered in $EXEDIR." /SD IDOK
    SetErrorLevel ${kExitNotPossible}
    Quit
  ${EndIf}
  MessageBox MB_YESNO|MB_ICONQUESTION "Remove ${PRODUCT} from $INSTDIR?" /SD IDYES IDYES go
  SetErrorLevel 1
  Quit
  go:
FunctionEnd

Section "Remove"
  ReadRegDWORD $1 SHCTX "${UNINSTALL_KEY}" "MadeParentFolder"
  ReadRegDWORD $2 SHCTX "${UNINSTALL_KEY}" "MadeUninstallList"
  Call RemoveFromPath
  Delete "$INSTDIR\zelvo-convertor.exe"
  Delete "$INSTDIR\zelvo-convert.exe"
  Delete "$INSTDIR\zelvo-dump.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  ; The sample as installed; a conversion's new files of it are the user's
  ; and keep the folder.
  Delete "$INSTDIR\examples\sample.ndx"
  Delete "$INSTDIR\examples\sample.alb"
  Delete "$INSTDIR\examples\sample.sng"
  RMDir "$INSTDIR\examples"
  Delete "${SHORTCUT}"
  Delete "${README_SHORTCUT}"
  ; Open with, and the extensions' keys where only the install made them.
  !insertmacro OpenWithTypeGone .alb
  !insertmacro OpenWithTypeGone .ndx
  !insertmacro OpenWithTypeGone .sng
  DeleteRegKey SHCTX "${OPEN_WITH_APP}"
  ; A fresh user's Classes may have been made by the install alone.
  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "Software\Classes\Applications"
  DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "Software\Classes"
  !insertmacro OpenWithChanged
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
  ${If} $2 = 1
    DeleteRegKey /ifnosubkeys /ifnovalues SHCTX "${UNINSTALL_LIST}"
  ${EndIf}

  ; This program, its folder and the folder above it (where the installer
  ; made it) go when this process has ended: Windows' own console retries
  ; until the program file can be deleted, pausing a second between tries.
  ; It runs without a window of its own (CREATE_NO_WINDOW).
  StrCpy $3 ""
  ${If} $1 = 1
    ${GetParent} "$INSTDIR" $0
    StrCpy $3 ' & rmdir "$0" 2>NUL'
  ${EndIf}
  StrCpy $8 '"$SYSDIR\cmd.exe" /D /Q /C for /L %i in (1,1,120) do (del /F /Q "$EXEPATH" 2>NUL & if not exist "$EXEPATH" (rmdir "$INSTDIR" 2>NUL$3 & exit) else ping -n 2 127.0.0.1 >NUL)'
  System::Alloc 104  ; STARTUPINFOW, zeroed
  Pop $6
  System::Call '*$6(i 104)'
  System::Alloc 24   ; PROCESS_INFORMATION
  Pop $7
  System::Call 'kernel32::CreateProcessW(p 0, w r8, p 0, p 0, i 0, i 0x08000000, p 0, p 0, p r6, p r7) i.r9'
  ${If} $9 <> 0
    System::Call '*$7(p .r4, p .r5)'
    System::Call 'kernel32::CloseHandle(p r4)'
    System::Call 'kernel32::CloseHandle(p r5)'
  ${Else}
    DetailPrint "$INSTDIR\uninstall.exe stays: delete it and the folder by hand."
  ${EndIf}
  System::Free $6
  System::Free $7
SectionEnd
