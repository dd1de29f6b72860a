#include "UserManual.h"

#if JUCE_LINUX
 #include <dlfcn.h>
 #include <link.h>
#elif JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

// The manual's address is a build setting (cmake/Manual.cmake), empty for the shipped PDF.
#if ! defined (VELOR_MANUAL_URL)
 #error "The user manual's address is missing from the build."
#endif

const char* const userManualFileName = "velor-user-manual.pdf";

juce::String userManualAddress()
{
    return userManualAddressFor (VELOR_MANUAL_URL, thisModuleFile());
}

juce::String userManualAddressFor (const juce::String& configuredAddress, const juce::File& moduleFile)
{
    if (configuredAddress.isNotEmpty())
        return configuredAddress;

    return juce::URL (shippedUserManual (moduleFile)).toString (false);
}

juce::File shippedUserManual (const juce::File& moduleFile)
{
    // A bundle holds its binary in Contents/<architecture>/ and its documents in Contents/Resources.
    const auto contents = moduleFile.getParentDirectory().getParentDirectory();

    if (contents.getFileName() == "Contents" && contents.getParentDirectory().hasFileExtension ("vst3"))
        return contents.getChildFile ("Resources").getChildFile (userManualFileName);

    return moduleFile.getSiblingFile (userManualFileName);
}

juce::File thisModuleFile()
{
   #if JUCE_LINUX
    Dl_info info {};
    link_map* module = nullptr;

    if (dladdr1 (reinterpret_cast<void*> (&thisModuleFile), &info, reinterpret_cast<void**> (&module),
                 RTLD_DL_LINKMAP)
            != 0
        && module != nullptr && module->l_name != nullptr && module->l_name[0] != 0)
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (module->l_name));

    // The program itself has no name in the loader's list (its reported name is only argv[0]);
    // the kernel knows its real path.
    return juce::File ("/proc/self/exe").getLinkedTarget();
   #elif JUCE_WINDOWS
    // The module that holds this function: the plug-in's DLL inside a host, the program itself
    // in the app. The host's executable would point at the host's folder instead.
    HMODULE module = nullptr;
    if (GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR> (&thisModuleFile), &module))
    {
        std::vector<wchar_t> path (32768);
        const DWORD length = GetModuleFileNameW (module, path.data(), (DWORD) path.size());
        if (length > 0 && length < path.size())
            return juce::File (juce::String (path.data(), (size_t) length));
    }
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
   #else
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
   #endif
}
