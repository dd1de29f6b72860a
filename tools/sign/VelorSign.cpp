// velor-sign: the maker's side of the update check.
//
//   velor-sign keygen KEYFILE
//       writes a new private key to KEYFILE (mode 0600, never overwrites) and prints the
//       public key as 64 hexadecimal digits, the value of the build setting VELOR_UPDATE_PUBLIC_KEY.
//   velor-sign answer --key KEYFILE --latest VERSION --url URL [--prefix PREFIX]
//       prints the signed JSON answer that the update server serves at /api/version.
//
// The signed message is PREFIX + VERSION + "|" + URL as UTF-8 bytes, exactly what the plug-in
// rebuilds from the answer's fields. The private key is never printed.

#include "ReleaseFields.h"

#include <sodium.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VELOR_UPDATE_PREFIX
 #error "VELOR_UPDATE_PREFIX must be defined by the build"
#endif

namespace
{
// The key file is this line followed by the 32-byte seed as 64 hexadecimal digits.
const std::string keyFileHeader = "VELOR-SIGN ED25519 PRIVATE KEY";

constexpr size_t prefixLength = 17;

// A key file is two short lines; anything much larger is not one.
constexpr size_t maxKeyFileBytes = 1024;

int fail (const std::string& message)
{
    std::fprintf (stderr, "velor-sign: %s\n", message.c_str());
    return 1;
}

int usage()
{
    std::fprintf (stderr,
                  "usage: velor-sign keygen KEYFILE\n"
                  "       velor-sign answer --key KEYFILE --latest VERSION --url URL [--prefix PREFIX]\n");
    return 2;
}

std::string toHex (const unsigned char* bytes, size_t size)
{
    std::string hex (size * 2 + 1, '\0');
    sodium_bin2hex (hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

/** Wipes a string that held key material before its memory is given back. */
void wipe (std::string& text)
{
    if (! text.empty())
        sodium_memzero (text.data(), text.size());

    text.clear();
}

bool hasControlCharacters (const std::string& text)
{
    for (auto c : text)
        if (static_cast<unsigned char> (c) < 0x20 || c == 0x7f)
            return true;

    return false;
}

std::string jsonString (const std::string& text)
{
    std::string out = "\"";

    for (auto c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';

        out += c;
    }

    return out + "\"";
}

std::string describeError (int error)
{
    return std::strerror (error);
}

//==============================================================================
int keygen (const std::string& path)
{
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    unsigned char seed[crypto_sign_SEEDBYTES];

    randombytes_buf (seed, sizeof (seed));

    if (crypto_sign_seed_keypair (publicKey, secretKey, seed) != 0)
        return fail ("could not derive a key pair");

    sodium_memzero (secretKey, sizeof (secretKey));

    // O_EXCL: an existing key is never replaced; the mode is set before anything is written.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

    if (fd < 0)
    {
        const auto error = errno;
        sodium_memzero (seed, sizeof (seed));

        if (error == EEXIST)
            return fail ("'" + path + "' already exists; refusing to overwrite a key");

        return fail ("cannot create key file '" + path + "': " + describeError (error));
    }

    auto contents = keyFileHeader + "\n" + toHex (seed, sizeof (seed)) + "\n";
    sodium_memzero (seed, sizeof (seed));

    int error = ::fchmod (fd, 0600) == 0 ? 0 : errno;
    size_t offset = 0;

    while (error == 0 && offset < contents.size())
    {
        const auto n = ::write (fd, contents.data() + offset, contents.size() - offset);

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            error = errno;
        else if (n == 0)
            error = EIO;
        else
            offset += static_cast<size_t> (n);
    }

    wipe (contents);

    if (error == 0 && ::fsync (fd) != 0)
        error = errno;

    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error != 0)
    {
        ::unlink (path.c_str());
        return fail ("cannot write key file '" + path + "': " + describeError (error));
    }

    std::fprintf (stderr, "velor-sign: wrote private key to '%s'; keep it secret. Public key:\n", path.c_str());
    std::printf ("%s\n", toHex (publicKey, sizeof (publicKey)).c_str());
    return 0;
}

/** Reads the seed from a key file into seed; on failure returns the reason and leaves seed wiped. */
std::string readKeyFile (const std::string& path, unsigned char (&seed)[crypto_sign_SEEDBYTES])
{
    sodium_memzero (seed, sizeof (seed));

    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
    {
        const auto error = errno;

        if (error == ENOENT)
            return "key file '" + path + "' does not exist";

        return "cannot read key file '" + path + "': " + describeError (error);
    }

    std::string contents;
    char buffer[256];
    int readError = 0;

    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            readError = errno;

        if (n <= 0)
            break;

        contents.append (buffer, static_cast<size_t> (n));

        if (contents.size() > maxKeyFileBytes)
            break;
    }

    sodium_memzero (buffer, sizeof (buffer));
    ::close (fd);

    if (readError != 0)
    {
        wipe (contents);
        return "cannot read key file '" + path + "': " + describeError (readError);
    }

    const auto malformed = "'" + path + "' is not a velor-sign private key file";
    const auto expected = keyFileHeader + "\n";
    const auto hexLength = crypto_sign_SEEDBYTES * 2;

    bool valid = contents.size() <= maxKeyFileBytes
                 && contents.compare (0, expected.size(), expected) == 0
                 && contents.size() >= expected.size() + hexLength;

    if (valid)
    {
        const auto rest = contents.substr (expected.size() + hexLength);
        valid = rest.empty() || rest == "\n" || rest == "\r\n";
    }

    size_t decoded = 0;

    if (valid)
        valid = sodium_hex2bin (seed, sizeof (seed), contents.data() + expected.size(), hexLength,
                                nullptr, &decoded, nullptr)
                    == 0
                && decoded == sizeof (seed);

    wipe (contents);

    if (! valid)
    {
        sodium_memzero (seed, sizeof (seed));
        return malformed;
    }

    return {};
}

int answer (const std::map<std::string, std::string>& options)
{
    for (const auto* required : { "--key", "--latest", "--url" })
        if (options.count (required) == 0)
            return fail (std::string ("missing ") + required);

    const auto& latest = options.at ("--latest");
    const auto& url = options.at ("--url");
    const auto prefix = options.count ("--prefix") != 0 ? options.at ("--prefix") : std::string (VELOR_UPDATE_PREFIX);

    if (prefix.size() != prefixLength || prefix.back() != '|' || hasControlCharacters (prefix))
        return fail ("the prefix must be 17 printable characters ending in '|', as the plug-in was built with");

    for (auto c : prefix)
        if (static_cast<unsigned char> (c) > 0x7e)
            return fail ("the prefix must be plain ASCII");

    if (hasControlCharacters (latest) || hasControlCharacters (url))
        return fail ("the version and the address must not contain control characters");

    // The signed text joins version and address with '|': a version holding one could be read
    // back as a different version and address under the same signature.
    if (latest.find ('|') != std::string::npos)
        return fail ("the version must not contain '|'");

    // The plug-in refuses every other form, so an answer signed for one would never count.
    if (! isReleaseVersion (latest))
        return fail ("the version must be numbers separated by dots, like 1.2.0 (a leading v is allowed)");

    if (! url.empty() && ! isDownloadAddress (url))
        return fail ("the address must be empty or an https:// address with a host, and without spaces, quotes, "
                     "user information or characters outside the URL set");

    unsigned char seed[crypto_sign_SEEDBYTES];
    const auto keyError = readKeyFile (options.at ("--key"), seed);

    if (! keyError.empty())
        return fail (keyError);

    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    const auto derived = crypto_sign_seed_keypair (publicKey, secretKey, seed) == 0;
    sodium_memzero (seed, sizeof (seed));

    if (! derived)
    {
        sodium_memzero (secretKey, sizeof (secretKey));
        return fail ("could not derive the key pair");
    }

    const auto message = prefix + latest + "|" + url;
    unsigned char signature[crypto_sign_BYTES];

    crypto_sign_detached (signature, nullptr,
                          reinterpret_cast<const unsigned char*> (message.data()), message.size(),
                          secretKey);
    sodium_memzero (secretKey, sizeof (secretKey));

    if (crypto_sign_verify_detached (signature, reinterpret_cast<const unsigned char*> (message.data()),
                                     message.size(), publicKey)
        != 0)
        return fail ("the new signature does not verify");

    if (! latest.empty() && url.empty())
        std::fprintf (stderr, "velor-sign: warning: the plug-in ignores a newer release without an address\n");

    std::printf ("{\"latest\":%s,\"url\":%s,\"sig\":\"%s\"}\n",
                 jsonString (latest).c_str(),
                 jsonString (url).c_str(),
                 toHex (signature, sizeof (signature)).c_str());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (sodium_init() < 0)
        return fail ("could not initialise libsodium");

    const std::vector<std::string> args (argv + 1, argv + argc);

    if (args.empty())
        return usage();

    if (args[0] == "keygen")
    {
        if (args.size() != 2)
            return usage();

        return keygen (args[1]);
    }

    if (args[0] == "answer")
    {
        std::map<std::string, std::string> options;

        for (size_t i = 1; i < args.size(); i += 2)
        {
            const auto& name = args[i];

            if (name != "--key" && name != "--latest" && name != "--url" && name != "--prefix")
                return fail ("unknown option '" + name + "'");

            if (i + 1 >= args.size())
                return fail ("missing value after " + name);

            options[name] = args[i + 1];
        }

        return answer (options);
    }

    return usage();
}
