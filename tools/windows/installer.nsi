; The Windows installer: the VST3 where Windows hosts look for it (Common Files\VST3), the
; Standalone app, the renderer velor-render.exe and the manual in Program Files\VELOR with a
; Start-menu entry, and an uninstaller listed among the system's programs. A component, on unless
; unticked, puts Program Files\VELOR on the PATH, so velor-render runs from any terminal; the
; uninstaller takes it off again. /S installs (with the PATH entry) and uninstalls silently.
;
; makensis -DVERSION=x.y.z -DVST3=<VELOR.vst3 bundle> -DAPP=<folder of VELOR.exe>
;          -DRENDER=<velor-render.exe> -DLICENCES=<folder> -DOUTFILE=<setup.exe> installer.nsi

; A 64-bit installer: it runs where the plug-in runs, and sees the 64-bit folders and registry.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"

!define PRODUCT "VELOR"
!define PUBLISHER "kzem"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
; The PATH of every user: the installation is the machine's, so its command is too.
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; An installer string holds 1024 characters: a PATH near that could not be read whole, and
; writing back what was read would cut it, so such a PATH is left as it is.
!define PATH_LIMIT 1000

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

; $0: a list of folders separated by ";"; $1: a folder. Leaves in $0 the list without that
; folder (compared without regard to letter case, with or without a final backslash) and in $2
; how many entries went; every other entry and separator stays as it was.
!macro WITHOUT_ENTRY PREFIX
Function ${PREFIX}WithoutEntry
    Push $3
    Push $4
    Push $5
    Push $6
    Push $7
    Push $8
    StrCpy $3 $0 ; what is left to read
    StrCpy $5 "" ; the list being rebuilt
    StrCpy $8 0  ; entries kept so far
    StrCpy $2 0
    ${Do}
        StrCpy $6 0
        ${Do}
            StrCpy $7 $3 1 $6
            ${If} $7 == ";"
            ${OrIf} $7 == ""
                ${ExitDo}
            ${EndIf}
            IntOp $6 $6 + 1
        ${Loop}
        StrCpy $4 $3 $6
        IntOp $6 $6 + 1
        StrCpy $3 $3 "" $6
        ${If} $4 == $1
        ${OrIf} $4 == "$1\"
            IntOp $2 $2 + 1
        ${Else}
            ${If} $8 == 0
                StrCpy $5 $4
            ${Else}
                StrCpy $5 "$5;$4"
            ${EndIf}
            IntOp $8 $8 + 1
        ${EndIf}
    ${LoopUntil} $7 == ""
    StrCpy $0 $5
    Pop $8
    Pop $7
    Pop $6
    Pop $5
    Pop $4
    Pop $3
FunctionEnd
!macroend
!insertmacro WITHOUT_ENTRY ""
!insertmacro WITHOUT_ENTRY "un."

Section "${PRODUCT} (plug-in, app and velor-render)" SectionProgram
    SectionIn RO
    ; The plug-in: hosts scan this folder; a bundle from an earlier version is replaced whole.
    RMDir /r "$COMMONFILES64\VST3\${PRODUCT}.vst3"
    SetOutPath "$COMMONFILES64\VST3"
    File /r "${VST3}"

    SetOutPath "$INSTDIR"
    File "${APP}\${PRODUCT}.exe"
    File "${RENDER}"
    File "${APP}\velor-user-manual.pdf"
    SetOutPath "$INSTDIR\Licences"
    File /r "${LICENCES}\*"

    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT} user manual.lnk" "$INSTDIR\velor-user-manual.pdf"

    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PRODUCT}.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Put the program folder on the PATH, for velor-render in a terminal" SectionPath
    ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
    StrLen $1 $0
    ${If} $1 > ${PATH_LIMIT}
        DetailPrint "The PATH is too long to change safely: add $INSTDIR to it yourself."
        Goto done
    ${EndIf}
    StrCpy $1 "$INSTDIR"
    Call WithoutEntry
    ; Already there: then it is not ours to take off again.
    ${If} $2 > 0
        Goto done
    ${EndIf}
    ${If} $0 == ""
        StrCpy $0 "$INSTDIR"
    ${Else}
        StrCpy $3 $0 1 -1
        ${If} $3 == ";"
            StrCpy $0 "$0$INSTDIR"
        ${Else}
            StrCpy $0 "$0;$INSTDIR"
        ${EndIf}
    ${EndIf}
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AddedToPath" 1
    ; Programs started from now on (a new terminal) see the new PATH.
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
    done:
SectionEnd

Section "Uninstall"
    ; The PATH entry, only when this installation put it there.
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
    ${If} $0 == 1
        ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
        StrLen $1 $0
        ${If} $1 > ${PATH_LIMIT}
            DetailPrint "The PATH is too long to change safely: take $INSTDIR off it yourself."
        ${Else}
            StrCpy $1 "$INSTDIR"
            Call un.WithoutEntry
            ${If} $2 > 0
                WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" $0
                SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
            ${EndIf}
        ${EndIf}
    ${EndIf}

    RMDir /r "$COMMONFILES64\VST3\${PRODUCT}.vst3"
    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT} user manual.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"
    Delete "$INSTDIR\${PRODUCT}.exe"
    Delete "$INSTDIR\velor-render.exe"
    Delete "$INSTDIR\velor-user-manual.pdf"
    RMDir /r "$INSTDIR\Licences"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
