// A PKCS#11 module loaded at run time: the shared object opened with dlopen,
// its function list, and the library initialised for this process. The
// interface is p11-kit's header; no module is linked in.
#pragma once

#include <p11-kit/pkcs11.h>

#include <string>

// The module asked for when neither the command line nor the environment
// names one: p11-kit's proxy, which reaches every module p11-kit is set up for.
constexpr char kPkcs11ProxyModule[] = "p11-kit-proxy.so";

// Owns the dlopen handle and the C_Initialize of one module; both are undone
// (C_Finalize, then dlclose) when it goes out of scope. Not copyable.
struct Pkcs11Module {
  void* handle = nullptr;
  CK_FUNCTION_LIST* functions = nullptr;
  bool initialized = false;
  std::string path;

  Pkcs11Module() = default;
  Pkcs11Module(const Pkcs11Module&) = delete;
  Pkcs11Module& operator=(const Pkcs11Module&) = delete;
  ~Pkcs11Module();
};

// Opens the module at path (a bare name is looked up as dlopen does) and
// initialises it. False with a problem naming the module.
bool LoadPkcs11Module(const std::string& path, Pkcs11Module* module, std::string* problem);

// The name of a return value ("CKR_PIN_INCORRECT"), or its number in hex.
std::string Pkcs11ReturnName(CK_RV rv);
