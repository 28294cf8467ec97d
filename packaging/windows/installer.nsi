; The Windows installer. Made by scripts/build-windows.sh with
;   makensis -DBUNDLE=<program folder> -DFILES=<file lists folder>
;            -DICON=<program icon> -DOUTFILE=<setup.exe> installer.nsi
; FILES holds install-files.nsh and uninstall-files.nsh, both made from the
; same listing of the program folder, so the uninstaller removes exactly what
; was installed. Command line: /S (silent), /AllUsers, /CurrentUser, /D=folder.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS Win10

!define PRODUCT "Orvanta USB-Stick Tool"
!define VERSION "1.5"
!define PUBLISHER "Orvanta"
!define PROGRAM "orvanta-usb-tool.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvantaUsbStickTool"
; Windows' "access denied", the exit code of a silent run that needs rights it lacks.
!define ERROR_ACCESS_DENIED 5

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PUBLISHER}"

VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1031 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1031 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1031 "FileDescription" "Installation von ${PRODUCT}"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "© 2026 ${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

Var AllUsers       ; 1: for every user of the computer
Var ModeGiven      ; 1: /AllUsers or /CurrentUser on the command line
Var FolderGiven    ; 1: /D= on the command line
Var RadioMe
Var RadioAll

!insertmacro MUI_PAGE_WELCOME
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "German"

; Registry and shell folders of the chosen mode; the folder follows the mode
; unless /D= named one.
!macro USE_MODE UN
Function ${UN}UseMode
  SetRegView 64
  ${If} $AllUsers == 1
    SetShellVarContext all
    ${If} $FolderGiven != 1
      StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
    ${EndIf}
  ${Else}
    SetShellVarContext current
    ${If} $FolderGiven != 1
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro USE_MODE ""
!insertmacro USE_MODE "un."

!macro READ_MODE_OPTIONS
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
    StrCpy $ModeGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CurrentUser" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
    StrCpy $ModeGiven 1
  ${EndIf}
!macroend

Function .onInit
  StrCpy $AllUsers 0
  StrCpy $ModeGiven 0
  StrCpy $FolderGiven 0
  ${If} $INSTDIR != "$LOCALAPPDATA\Programs\${PRODUCT}"
    StrCpy $FolderGiven 1
  ${EndIf}
  !insertmacro READ_MODE_OPTIONS
  ${If} $ModeGiven != 1
    ; Installed for all users already: offer the same again.
    SetRegView 64
    ReadRegStr $R2 HKLM "${UNINST_KEY}" "InstallLocation"
    ${If} $R2 != ""
      StrCpy $AllUsers 1
    ${EndIf}
  ${EndIf}
  ${If} $AllUsers == 1
  ${AndIf} ${Silent}
    UserInfo::GetAccountType
    Pop $R3
    ${If} $R3 != "Admin"
      SetErrorLevel ${ERROR_ACCESS_DENIED}
      Quit
    ${EndIf}
  ${EndIf}
  Call UseMode
FunctionEnd

Function ModePage
  ${If} $ModeGiven == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Installationsart" "Für wen soll ${PRODUCT} installiert werden?"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateRadioButton} 0 10u 100% 14u "Nur für &mich (empfohlen, ohne Administratorrechte)"
  Pop $RadioMe
  ${NSD_CreateRadioButton} 0 32u 100% 14u "Für &alle Benutzer dieses Computers (Administratorrechte nötig)"
  Pop $RadioAll
  ${NSD_CreateLabel} 0 60u 100% 36u "Die Einstellungen des Programms bleiben in jedem Fall im Profil des Benutzers, der es startet, und beim Deinstallieren erhalten."
  Pop $0
  ${If} $AllUsers == 1
    ${NSD_Check} $RadioAll
  ${Else}
    ${NSD_Check} $RadioMe
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $RadioAll $0
  ${If} $0 == ${BST_CHECKED}
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 != "Admin"
      ; The same setup again, elevated, for all users; this one ends.
      ClearErrors
      ExecShell "runas" "$EXEPATH" "/AllUsers"
      ${If} ${Errors}
        MessageBox MB_OK|MB_ICONEXCLAMATION "Für die Installation für alle Benutzer sind Administratorrechte nötig."
        Abort
      ${EndIf}
      Quit
    ${EndIf}
    StrCpy $AllUsers 1
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  Call UseMode
FunctionEnd

Section "Programm" SecProgram
  SectionIn RO
  ; An earlier installation goes first, so no file of it stays behind
  ; unlisted; its uninstaller keeps the user's settings.
  ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    ExecWait '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
    Delete "$INSTDIR\${UNINSTALLER}"
  ${EndIf}

  !include "${FILES}/install-files.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  ${If} $AllUsers == 1
    StrCpy $0 "/AllUsers"
  ${Else}
    StrCpy $0 "/CurrentUser"
  ${EndIf}
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" $0'
  WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" $0 /S'
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  IntFmt $1 "0x%08X" $1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" $1
SectionEnd

Function un.onInit
  StrCpy $AllUsers 0
  StrCpy $ModeGiven 0
  ; The uninstaller removes the folder it lies in.
  StrCpy $FolderGiven 1
  !insertmacro READ_MODE_OPTIONS
  ${If} $ModeGiven != 1
    SetRegView 64
    ReadRegStr $R2 HKLM "${UNINST_KEY}" "InstallLocation"
    ${If} $R2 == $INSTDIR
      StrCpy $AllUsers 1
    ${EndIf}
  ${EndIf}
  ${If} $AllUsers == 1
    UserInfo::GetAccountType
    Pop $R3
    ${If} $R3 != "Admin"
      ${If} ${Silent}
        SetErrorLevel ${ERROR_ACCESS_DENIED}
        Quit
      ${EndIf}
      ClearErrors
      ExecShell "runas" "$INSTDIR\${UNINSTALLER}" "/AllUsers"
      ${If} ${Errors}
        MessageBox MB_OK|MB_ICONEXCLAMATION "Zum Entfernen einer Installation für alle Benutzer sind Administratorrechte nötig."
      ${EndIf}
      Quit
    ${EndIf}
  ${EndIf}
  Call un.UseMode
FunctionEnd

Section "Uninstall"
  ; Only what the setup put there: anything else in the folder, and the
  ; settings in the user's profile, stay.
  !include "${FILES}/uninstall-files.nsh"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey SHCTX "${UNINST_KEY}"
SectionEnd
