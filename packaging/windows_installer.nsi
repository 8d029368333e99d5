; The installer for Windows, zelvo-convertor-VERSION-setup.exe, made by the
; zelvo-installer target (make windows-installer):
;   makensis -DVERSION=1.2.0 -DSTAGE=folder -DUNINSTALLER=uninstall.exe -DICON=zelvo_icon.ico
;            -DWINDOW_MUTEX=name -DPUBLISHER=who -DLEGAL_COPYRIGHT=line -DHOMEPAGE=url
;            -DOUTFILE=setup.exe
;            windows_installer.nsi
; STAGE holds what windows_stage.cmake lays out (the three programs
; stripped, README.txt, LICENSE.txt, THIRD-PARTY-NOTICES.txt, examples\);
; UNINSTALLER is windows_uninstaller.nsi made for the same version.
;
; It installs all of STAGE for all users into Program Files, or for the user
; alone into the user's own programs folder (chosen on its page, or
; /AllUsers and /CurrentUser), a Start-menu shortcut to the window, which
; starts in the user's Documents folder, one to the README, the program
; folder in that scope's PATH (unless /NoPath, or the box is cleared), and
; the uninstaller, which Apps & Features lists.  Over an installed version
; it keeps that one's scope, folder and PATH choice, and its one entry.
; While the window runs it changes nothing and ends with 2.  Silently:
;   setup.exe /S [/AllUsers | /CurrentUser] [/NoPath] [/D=folder]

!include windows_installer_common.nsh
; MultiUser.nsh brings functions for a built-in uninstaller, which this one
; has not (windows_uninstaller.nsi is its own program).
!pragma warning disable 6020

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
!define MULTIUSER_PAGE_CUSTOMFUNCTION_PRE SkipWhenUpgrading
; Each time the scope is set (at the start, and on its page), the folder
; that /D= names stays the one chosen.
!define MULTIUSER_INSTALLMODE_FUNCTION KeepChosenFolder
!include MultiUser.nsh
!include MUI2.nsh
!include Sections.nsh

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
!define MUI_ICON "${ICON}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${LEGAL_COPYRIGHT}"

; 1 when a version is installed already: its scope and folder stay.
Var Upgrading
; The folder that /D= names ("" for none): NSIS sets $INSTDIR to it before
; .onInit, and the scope's start-up sets it to the scope's default.
Var ChosenFolder

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!define MUI_PAGE_HEADER_TEXT "Software of others"
!define MUI_PAGE_HEADER_SUBTEXT "${PRODUCT} contains these components, each under its own licence."
!define MUI_LICENSEPAGE_TEXT_TOP "The programs contain or use the components below."
!define MUI_LICENSEPAGE_BUTTON "&Next >"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The notices are installed as THIRD-PARTY-NOTICES.txt."
!insertmacro MUI_PAGE_LICENSE "${STAGE}\THIRD-PARTY-NOTICES.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenUpgrading
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\zelvo-convertor.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

Function KeepChosenFolder
  ${If} $ChosenFolder != ""
    StrCpy $INSTDIR $ChosenFolder
  ${EndIf}
FunctionEnd

Function SkipWhenUpgrading
  ${If} $Upgrading = 1
    Abort
  ${EndIf}
FunctionEnd

Section "Zelvo Convertor" SecProgram
  SectionIn RO
  StrCpy $AllUsers 0
  ${If} $MultiUser.InstallMode == "AllUsers"
    StrCpy $AllUsers 1
  ${EndIf}
  ; The folder that holds the programs' folder may be made for them alone
  ; (the user's own programs folder often is); the uninstaller then takes
  ; it away too, if nothing else has come into it.  An upgrade keeps what
  ; the first install found.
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
  ${If} $Upgrading = 1
    ReadRegDWORD $1 SHCTX "${UNINSTALL_KEY}" "MadeParentFolder"
    ReadRegDWORD $2 SHCTX "${UNINSTALL_KEY}" "MadeUninstallList"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${STAGE}\zelvo-convertor.exe"
  File "${STAGE}\zelvo-convert.exe"
  File "${STAGE}\zelvo-dump.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
  File "${UNINSTALLER}"
  SetOutPath "$INSTDIR\examples"
  File "${STAGE}\examples\sample.ndx"
  File "${STAGE}\examples\sample.alb"
  File "${STAGE}\examples\sample.sng"

  ; The window starts in the Documents folder of whoever starts it: the
  ; shortcut for all users names it through the environment, as Windows'
  ; own shortcuts do.
  ${If} $AllUsers = 1
    StrCpy $OUTDIR "%USERPROFILE%\Documents"
  ${Else}
    StrCpy $OUTDIR "$DOCUMENTS"
  ${EndIf}
  CreateShortCut "${SHORTCUT}" "$INSTDIR\zelvo-convertor.exe"
  CreateShortCut "${README_SHORTCUT}" "$INSTDIR\README.txt"
  SetOutPath "$INSTDIR"

  ; SHCTX is HKLM for all users, HKCU for the user alone.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zelvo-convertor.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "MadeParentFolder" $1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "MadeUninstallList" $2
  ; In KB, of what is in the folder now.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Add the program folder to PATH" SecPath
  ; A PATH entry that is there already (an upgrade) stays as it is, and so
  ; does whether the installer made the PATH value itself.
  !insertmacro ReadPath
  StrCpy $R9 0
  ${If} ${Errors}
    StrCpy $R0 ""
    StrCpy $R9 1
  ${EndIf}
  ; A PATH as long as NSIS's strings may have been cut when it was read; and
  ; what is written must be shorter, so that the uninstaller reads it whole:
  ; the PATH, its ";" and the folder.
  StrLen $R2 $R0
  ${If} $R2 >= ${kPathLimit}
    Call PathLeftAlone
    Return
  ${EndIf}
  StrCpy $R1 $INSTDIR
  Call PathWithout
  ${If} $R3 = 0
    StrLen $R4 $R0
    StrLen $R5 $INSTDIR
    IntOp $R4 $R4 + $R5
    IntOp $R4 $R4 + 1
    ${If} $R4 >= ${kPathLimit}
      Call PathLeftAlone
      Return
    ${EndIf}
    ${If} $R0 == ""
      !insertmacro WritePath "$INSTDIR"
    ${Else}
      !insertmacro WritePath "$R0;$INSTDIR"
    ${EndIf}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "MadePath" $R9
    !insertmacro BroadcastEnvironment
  ${EndIf}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 1
SectionEnd

; Says, in the details it opens, that PATH is not changed.
Function PathLeftAlone
  SetDetailsView show
  DetailPrint "PATH is too long to take the program folder safely: PATH stays as it is; add $INSTDIR to it by hand."
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 0
FunctionEnd

; Cleared: an entry that an earlier install put in PATH goes.
Section "-Without PATH"
  ${IfNot} ${SectionIsSelected} ${SecPath}
    Call RemoveFromPath
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 0
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The window, the commands zelvo-convert and zelvo-dump, the README, the licences and a sample collection."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} "Lets a new command prompt run zelvo-convert and zelvo-dump from any folder."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  !insertmacro RefuseWhileTheWindowRuns "setup"
  StrCpy $ChosenFolder $INSTDIR
  !insertmacro MULTIUSER_INIT
  ; An installed version decides the scope: one entry in Apps & Features,
  ; one folder.
  StrCpy $Upgrading 0
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "UninstallString"
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "UninstallString"
  ${If} $0 != ""
  ${OrIf} $1 != ""
    ; An update goes where the installed version is, whatever /D= says.
    StrCpy $ChosenFolder ""
  ${EndIf}
  ${If} $0 != ""
    ${If} $MultiUser.Privileges != "Admin"
    ${AndIf} $MultiUser.Privileges != "Power"
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is installed for all users: run the setup as an administrator to update it." /SD IDOK
      SetErrorLevel ${kExitNotPossible}
      Quit
    ${EndIf}
    Call MultiUser.InstallMode.AllUsers
    StrCpy $Upgrading 1
  ${ElseIf} $1 != ""
    Call MultiUser.InstallMode.CurrentUser
    StrCpy $Upgrading 1
  ${EndIf}
  ${If} $Upgrading = 1
    ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegDWORD $2 SHCTX "${UNINSTALL_KEY}" "AddedToPath"
    ${If} $2 = 0
      !insertmacro UnselectSection ${SecPath}
    ${EndIf}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NoPath" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecPath}
  ${EndIf}
FunctionEnd

Section "-Open with"
  WriteRegStr SHCTX "${OPEN_WITH_APP}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr SHCTX "${OPEN_WITH_APP}\DefaultIcon" "" '"$INSTDIR\zelvo-convertor.exe",0'
  WriteRegStr SHCTX "${OPEN_WITH_APP}\shell\open\command" "" '"$INSTDIR\zelvo-convertor.exe" "%1"'
  !insertmacro OpenWithType .alb
  !insertmacro OpenWithType .ndx
  !insertmacro OpenWithType .sng
  !insertmacro OpenWithChanged
SectionEnd

