; What the installer (windows_installer.nsi) and the uninstaller
; (windows_uninstaller.nsi) share: the names of what they install, the check
; that the window does not run, and the program folder's entry in PATH.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define PRODUCT "Zelvo Convertor"
!define UNINSTALL_LIST "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINSTALL_KEY "${UNINSTALL_LIST}\ZelvoConvertor"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define README_SHORTCUT "$SMPROGRAMS\${PRODUCT} README.lnk"
!define USER_ENVIRONMENT "Environment"
!define MACHINE_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; Exit codes of a run that changed nothing.
!define kExitWindowRuns 2
!define kExitNotPossible 3
; A PATH as long as NSIS's strings may have been cut when it was read:
; such a PATH is never written back.
!define /math kPathLimit ${NSIS_MAX_STRLEN} - 2

!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

; 1 for all users (HKLM, Program Files), 0 for the user alone.
Var AllUsers

; Stops the run, with exit code kExitWindowRuns, while the window runs in
; any session: it holds WINDOW_MUTEX (a mutex of another user cannot be
; opened, but it is there).
!macro RefuseWhileTheWindowRuns WHAT
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${WINDOW_MUTEX}") p.r0 ?e'
  Pop $1
  ${If} $0 P<> 0
  ${OrIf} $1 = 5
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is running. Close its window, then run the ${WHAT} again." /SD IDOK
    SetErrorLevel ${kExitWindowRuns}
    Quit
  ${EndIf}
!macroend

; $R0: the PATH value of the scope ($AllUsers), unexpanded; the error flag
; is set when there is no such value.
!macro ReadPath
  ClearErrors
  ${If} $AllUsers = 1
    ReadRegStr $R0 HKLM "${MACHINE_ENVIRONMENT}" "Path"
  ${Else}
    ReadRegStr $R0 HKCU "${USER_ENVIRONMENT}" "Path"
  ${EndIf}
!macroend

!macro WritePath VALUE
  ${If} $AllUsers = 1
    WriteRegExpandStr HKLM "${MACHINE_ENVIRONMENT}" "Path" "${VALUE}"
  ${Else}
    WriteRegExpandStr HKCU "${USER_ENVIRONMENT}" "Path" "${VALUE}"
  ${EndIf}
!macroend

; Tells the running programs (Explorer above all, which starts the new
; consoles) that the environment changed.
!macro BroadcastEnvironment
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
!macroend

; PathWithout: $R0 a PATH, $R1 a folder.  Out: $R2 the PATH without every
; entry that is the folder (in any case, with or without a final \), all
; other entries as they were, empty ones too, in their order; $R3 how many
; entries were left out.
Function PathWithout
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  Push $R8
  StrCpy $R2 ""
  StrCpy $R3 0
  StrCpy $R4 $R0   ; what is left to split
  StrCpy $R8 0     ; entries kept so far
  ${If} $R0 != ""
    ${Do}
      ; $R5: the length of the next entry
      StrCpy $R5 0
      ${Do}
        StrCpy $R6 $R4 1 $R5
        ${If} $R6 == ";"
        ${OrIf} $R6 == ""
          ${Break}
        ${EndIf}
        IntOp $R5 $R5 + 1
      ${Loop}
      StrCpy $R7 $R4 $R5
      ${If} $R7 == $R1
      ${OrIf} $R7 == "$R1\"
        IntOp $R3 $R3 + 1
      ${Else}
        ${If} $R8 > 0
          StrCpy $R2 "$R2;"
        ${EndIf}
        StrCpy $R2 "$R2$R7"
        IntOp $R8 $R8 + 1
      ${EndIf}
      ${If} $R6 == ""
        ${Break}
      ${EndIf}
      IntOp $R5 $R5 + 1
      StrCpy $R4 $R4 "" $R5
    ${Loop}
  ${EndIf}
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
FunctionEnd

; RemoveFromPath: takes $INSTDIR out of the scope's PATH, and the PATH value
; itself where the installer made it and nothing else is left in it.
Function RemoveFromPath
  !insertmacro ReadPath
  ${If} ${Errors}
    Return
  ${EndIf}
  StrLen $R2 $R0
  ${If} $R2 >= ${kPathLimit}
    DetailPrint "PATH is too long to be changed safely: remove $INSTDIR from it by hand."
    Return
  ${EndIf}
  StrCpy $R1 $INSTDIR
  Call PathWithout
  ${If} $R3 = 0
    Return
  ${EndIf}
  ReadRegDWORD $R4 SHCTX "${UNINSTALL_KEY}" "MadePath"
  ${If} $R2 == ""
  ${AndIf} $R4 = 1
    ${If} $AllUsers = 1
      DeleteRegValue HKLM "${MACHINE_ENVIRONMENT}" "Path"
    ${Else}
      DeleteRegValue HKCU "${USER_ENVIRONMENT}" "Path"
    ${EndIf}
  ${Else}
    !insertmacro WritePath $R2
  ${EndIf}
  !insertmacro BroadcastEnvironment
FunctionEnd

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
