// OLE Automation arrays, one-dimensional: one block holds the element type, the descriptor and
// the elements, as SafeArrayCreateVector makes it. The block is one allocation of the
// stand-in, counted and failed like the others; strings inside are the stand-in's BSTRs.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bstr_allocation.h"
#include "platform_api.h"
#include "standin_control.h"

namespace standin {
namespace {

// Callers hold a pointer to the descriptor in the middle of a block, and BlockOf steps back from
// it to reach the element type and the address to free. SafeArrayCreateVector hands out zeroed
// elements, so a string or object slot that was never filled reads as null, which release and copy
// skip. Copying and putting choose by the stored element type how an element is owned, while
// destruction goes by the feature flags set at creation. SafeArrayAccessData and
// SafeArrayUnaccessData move the lock count, and destruction is refused until it is back at zero.
struct ArrayBlock {
  VARTYPE elementType;
  SAFEARRAY descriptor;
};

// The elements start on a 16-byte boundary after the descriptor.
constexpr std::size_t kElementsOffset = (sizeof(ArrayBlock) + 15) / 16 * 16;

// Shared by all threads. It goes up only once a block is fully set up, so a failed creation leaves
// it unchanged.
std::atomic<std::int64_t> liveArrays{0};

// Valid only for descriptors that SafeArrayCreateVector made: a SAFEARRAY built elsewhere has no
// block around it, and the result would point at foreign memory.
ArrayBlock* BlockOf(SAFEARRAY* array) {
  return reinterpret_cast<ArrayBlock*>(reinterpret_cast<unsigned char*>(array) -
                                       offsetof(ArrayBlock, descriptor));
}

// Bytes per element, 0 for a type an array can't hold here.
ULONG ElementSize(VARTYPE type) {
  switch (type) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    case VT_DECIMAL:
      return 16;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
      return sizeof(void*);
    // SafeArrayCreateVector takes the 0 as a refusal and answers null.
    default:
      return 0;
  }
}

// ReleaseElements reads the ownership bits set here. An owning type without its bit would leak its
// elements on destruction.
USHORT FeaturesOf(VARTYPE type) {
  switch (type) {
    case VT_BSTR:
      return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_DISPATCH:
      return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_UNKNOWN:
      return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    default:
      return FADF_HAVEVARTYPE;
  }
}

// The index is widened before the multiplication: element 536870912 of 8 bytes lies at 4294967296,
// which a 32-bit product would wrap to 0.
unsigned char* Element(SAFEARRAY* array, ULONG index) {
  return static_cast<unsigned char*>(array->pvData) +
         static_cast<std::size_t>(index) * array->cbElements;
}

// The element's slot for indices, or null when they lie outside the bounds.
unsigned char* ElementAt(SAFEARRAY* array, const LONG* indices) {
  const SAFEARRAYBOUND& bound = array->rgsabound[0];
  // Taken in 64 bits because index 2147483647 with lower bound -1 gives 2147483648, too large for
  // a LONG. With lower bound 5 and 3 elements, index 7 gives offset 2 and is accepted, while 4
  // gives -1 and 8 gives 3, both refused.
  const std::int64_t offset = std::int64_t{indices[0]} - bound.lLbound;
  if (offset < 0 || offset >= std::int64_t{bound.cElements}) {
    return nullptr;
  }
  return Element(array, static_cast<ULONG>(offset));
}

// What an element owns, released in index order: strings freed, objects released.
void ReleaseElements(SAFEARRAY* array) {
  const bool strings = (array->fFeatures & FADF_BSTR) != 0;
  const bool objects = (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) != 0;
  // Plain element types own nothing, so the loop ends before its first step for them.
  for (ULONG i = 0; (strings || objects) && i < array->rgsabound[0].cElements; ++i) {
    void* held = nullptr;
    std::memcpy(&held, Element(array, i), sizeof held);
    if (held == nullptr) {
      continue;
    }
    if (strings) {
      SysFreeString(static_cast<BSTR>(held));
    } else {
      static_cast<IUnknown*>(held)->Release();
    }
  }
}

// Dimensions count from 1, unlike the index into rgsabound.
bool ValidDimension(SAFEARRAY* array, UINT dimension) {
  return dimension >= 1 && dimension <= array->cDims;
}

}  // namespace

std::int64_t LiveArrayCount() { return liveArrays.load(); }

}  // namespace standin

SAFEARRAY* SafeArrayCreateVector(VARTYPE elementType, LONG lowerBound, ULONG elements) {
  const ULONG size = standin::ElementSize(elementType);
  // Testing size first keeps the division from dividing by zero, and dividing instead of
  // multiplying keeps the check itself from overflowing.
  if (size == 0 || elements > (SIZE_MAX - standin::kElementsOffset) / size) {
    return nullptr;
  }
  // Asked only after the arguments pass, so a refused type or length uses up no ticket.
  if (standin::TakeAllocationTicket()) {
    return nullptr;
  }
  void* raw = std::calloc(1, standin::kElementsOffset + std::size_t{elements} * size);
  if (raw == nullptr) {
    return nullptr;
  }
  // Only the header is constructed here; the elements behind it keep the zeros from calloc.
  auto* block = new (raw) standin::ArrayBlock{};
  block->elementType = elementType;
  SAFEARRAY& array = block->descriptor;
  array.cDims = 1;
  array.fFeatures = standin::FeaturesOf(elementType);
  array.cbElements = size;
  array.cLocks = 0;
  array.pvData = static_cast<unsigned char*>(raw) + standin::kElementsOffset;
  array.rgsabound[0] = SAFEARRAYBOUND{elements, lowerBound};
  standin::liveArrays.fetch_add(1);
  return &array;
}

// Null counts as success, which lets VariantClear pass on a null parray unchecked.
HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) {
    return S_OK;
  }
  // Checked before any element is released, so a refused call leaves the array and its contents
  // untouched.
  if (array->cLocks != 0) {
    return DISP_E_ARRAYISLOCKED;
  }
  // An element's Release may run foreign code that never comes back: the array stays whole
  // (and allocated) until every element is let go.
  standin::ReleaseElements(array);
  standin::liveArrays.fetch_sub(1);
  std::free(standin::BlockOf(array));
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy) {
  if (source == nullptr || copy == nullptr) {
    return E_INVALIDARG;
  }
  *copy = nullptr;
  // The copy keeps the lower bound but starts with a lock count of zero, even when the source is
  // locked.
  const SAFEARRAYBOUND bound = source->rgsabound[0];
  const VARTYPE type = standin::BlockOf(source)->elementType;
  SAFEARRAY* made = SafeArrayCreateVector(type, bound.lLbound, bound.cElements);
  if (made == nullptr) {
    return E_OUTOFMEMORY;
  }
  for (ULONG i = 0; i < bound.cElements; ++i) {
    unsigned char* from = standin::Element(source, i);
    unsigned char* to = standin::Element(made, i);
    if (type != VT_BSTR) {
      std::memcpy(to, from, source->cbElements);
      continue;
    }
    BSTR text = nullptr;
    std::memcpy(&text, from, sizeof text);
    if (text == nullptr) {
      continue;
    }
    // The length is passed in bytes, so embedded zeros and an odd byte count survive the copy.
    BSTR copied = standin::internal::AllocateBstrBytes(text, SysStringByteLen(text));
    if (copied == nullptr) {
      // Slots not reached yet are still null, so this frees just the strings copied so far.
      SafeArrayDestroy(made);
      return E_OUTOFMEMORY;
    }
    std::memcpy(to, &copied, sizeof copied);
  }
  // The first loop copied the object pointers without taking references. That holds because only
  // strings can fail in it, so no early exit destroys the copy while it lacks them.
  if (type == VT_DISPATCH || type == VT_UNKNOWN) {
    for (ULONG i = 0; i < bound.cElements; ++i) {
      IUnknown* object = nullptr;
      std::memcpy(&object, standin::Element(made, i), sizeof object);
      if (object != nullptr) {
        object->AddRef();
      }
    }
  }
  *copy = made;
  return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* element) {
  if (array == nullptr || indices == nullptr) {
    return E_INVALIDARG;
  }
  unsigned char* slot = standin::ElementAt(array, indices);
  if (slot == nullptr) {
    return DISP_E_BADINDEX;
  }
  const VARTYPE type = standin::BlockOf(array)->elementType;
  if (type == VT_BSTR) {
    // The array keeps a copy of the string; a null string stays null.
    const BSTR text = static_cast<BSTR>(element);
    BSTR copied = nullptr;
    if (text != nullptr) {
      copied = standin::internal::AllocateBstrBytes(text, SysStringByteLen(text));
      if (copied == nullptr) {
        return E_OUTOFMEMORY;
      }
    }
    // The old string is freed only after the new copy exists and is stored, so running out of
    // memory leaves the slot as it was.
    BSTR old = nullptr;
    std::memcpy(&old, slot, sizeof old);
    std::memcpy(slot, &copied, sizeof copied);
    SysFreeString(old);
    return S_OK;
  }
  if (type == VT_DISPATCH || type == VT_UNKNOWN) {
    // The array takes a reference of its own and lets go of the one it held.
    auto* object = static_cast<IUnknown*>(element);
    // The new reference comes before the old one is dropped: putting back an object whose only
    // reference is this slot would otherwise destroy it. The slot is also rewritten before
    // Release, which may run foreign code.
    if (object != nullptr) {
      object->AddRef();
    }
    IUnknown* old = nullptr;
    std::memcpy(&old, slot, sizeof old);
    std::memcpy(slot, &object, sizeof object);
    if (old != nullptr) {
      old->Release();
    }
    return S_OK;
  }
  // For strings and objects, element is the pointer to keep and may be null; for the plain types
  // it points at the value, so it must not be.
  if (element == nullptr) {
    return E_INVALIDARG;
  }
  std::memcpy(slot, element, array->cbElements);
  return S_OK;
}

// Each successful call needs one SafeArrayUnaccessData, or the array can't be destroyed.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (array == nullptr || data == nullptr) {
    return E_INVALIDARG;
  }
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (array == nullptr) {
    return E_INVALIDARG;
  }
  if (array->cLocks == 0) {
    return E_UNEXPECTED;
  }
  --array->cLocks;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* elementType) {
  if (array == nullptr || elementType == nullptr) {
    return E_INVALIDARG;
  }
  *elementType = standin::BlockOf(array)->elementType;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
  if (array == nullptr || bound == nullptr) {
    return E_INVALIDARG;
  }
  if (!standin::ValidDimension(array, dimension)) {
    return DISP_E_BADINDEX;
  }
  *bound = array->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound) {
  if (array == nullptr || bound == nullptr) {
    return E_INVALIDARG;
  }
  if (!standin::ValidDimension(array, dimension)) {
    return DISP_E_BADINDEX;
  }
  // Lower bound 5 with 3 elements gives 7, and an empty array gives one less than its lower bound,
  // such as -1 for 0. The 64-bit sum lets 1 + 2147483647 pass through before the 1 is taken off.
  const SAFEARRAYBOUND& own = array->rgsabound[0];
  *bound = static_cast<LONG>(std::int64_t{own.lLbound} + own.cElements - 1);
  return S_OK;
}
