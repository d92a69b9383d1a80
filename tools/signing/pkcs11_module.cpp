#include "pkcs11_module.h"

#include <dlfcn.h>

#include <cstdio>

Pkcs11Module::~Pkcs11Module() {
  if (initialized) functions->C_Finalize(nullptr);
  if (handle != nullptr) dlclose(handle);
}

bool LoadPkcs11Module(const std::string& path, Pkcs11Module* module, std::string* problem) {
  module->path = path;
  // A module may leave threads or exit handlers behind after C_Finalize: its
  // code stays mapped when the handle is closed.
  module->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (module->handle == nullptr) {
    const char* why = dlerror();
    *problem = "cannot load the PKCS#11 module " + path + ": " + (why != nullptr ? why : "dlopen failed");
    return false;
  }
  auto getList = reinterpret_cast<CK_C_GetFunctionList>(dlsym(module->handle, "C_GetFunctionList"));
  if (getList == nullptr || getList(&module->functions) != CKR_OK || module->functions == nullptr) {
    *problem = path + " is not a PKCS#11 module (no function list)";
    return false;
  }
  // The module makes its own locks with the system's threads.
  CK_C_INITIALIZE_ARGS args = {};
  args.flags = CKF_OS_LOCKING_OK;
  const CK_RV rv = module->functions->C_Initialize(&args);
  if (rv != CKR_OK && rv != CKR_CRYPTOKI_ALREADY_INITIALIZED) {
    *problem = "the PKCS#11 module " + path + " failed to start (" + Pkcs11ReturnName(rv) + ")";
    return false;
  }
  module->initialized = rv == CKR_OK;
  return true;
}

std::string Pkcs11ReturnName(CK_RV rv) {
  struct Name {
    CK_RV rv;
    const char* name;
  };
  static const Name kNames[] = {
      {CKR_OK, "CKR_OK"},
      {CKR_GENERAL_ERROR, "CKR_GENERAL_ERROR"},
      {CKR_HOST_MEMORY, "CKR_HOST_MEMORY"},
      {CKR_ARGUMENTS_BAD, "CKR_ARGUMENTS_BAD"},
      {CKR_DEVICE_ERROR, "CKR_DEVICE_ERROR"},
      {CKR_DEVICE_REMOVED, "CKR_DEVICE_REMOVED"},
      {CKR_FUNCTION_FAILED, "CKR_FUNCTION_FAILED"},
      {CKR_KEY_TYPE_INCONSISTENT, "CKR_KEY_TYPE_INCONSISTENT"},
      {CKR_KEY_FUNCTION_NOT_PERMITTED, "CKR_KEY_FUNCTION_NOT_PERMITTED"},
      {CKR_MECHANISM_INVALID, "CKR_MECHANISM_INVALID"},
      {CKR_MECHANISM_PARAM_INVALID, "CKR_MECHANISM_PARAM_INVALID"},
      {CKR_PIN_INCORRECT, "CKR_PIN_INCORRECT"},
      {CKR_PIN_LEN_RANGE, "CKR_PIN_LEN_RANGE"},
      {CKR_PIN_EXPIRED, "CKR_PIN_EXPIRED"},
      {CKR_PIN_LOCKED, "CKR_PIN_LOCKED"},
      {CKR_SESSION_HANDLE_INVALID, "CKR_SESSION_HANDLE_INVALID"},
      {CKR_TEMPLATE_INCONSISTENT, "CKR_TEMPLATE_INCONSISTENT"},
      {CKR_TOKEN_NOT_PRESENT, "CKR_TOKEN_NOT_PRESENT"},
      {CKR_TOKEN_WRITE_PROTECTED, "CKR_TOKEN_WRITE_PROTECTED"},
      {CKR_USER_NOT_LOGGED_IN, "CKR_USER_NOT_LOGGED_IN"},
      {CKR_USER_PIN_NOT_INITIALIZED, "CKR_USER_PIN_NOT_INITIALIZED"},
      {CKR_ATTRIBUTE_TYPE_INVALID, "CKR_ATTRIBUTE_TYPE_INVALID"},
      {CKR_ATTRIBUTE_VALUE_INVALID, "CKR_ATTRIBUTE_VALUE_INVALID"},
      {CKR_ATTRIBUTE_SENSITIVE, "CKR_ATTRIBUTE_SENSITIVE"},
      {CKR_DATA_LEN_RANGE, "CKR_DATA_LEN_RANGE"},
      {CKR_BUFFER_TOO_SMALL, "CKR_BUFFER_TOO_SMALL"},
  };
  for (const Name& entry : kNames)
    if (entry.rv == rv) return entry.name;
  char hex[32];
  std::snprintf(hex, sizeof hex, "CKR 0x%lx", static_cast<unsigned long>(rv));
  return hex;
}
