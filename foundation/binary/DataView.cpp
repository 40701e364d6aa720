#include "foundation/binary/DataView.h"

#include <cmath>

namespace zyl {

float halfToFloat(uint16_t bits)
{
    uint32_t sign = static_cast<uint32_t>(bits & 0x8000u) << 16;
    uint32_t exponent = (bits >> 10) & 0x1fu;
    uint32_t mantissa = bits & 0x3ffu;
    if (exponent == 0x1f)
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    if (exponent == 0) {
        // Subnormal: exactly mantissa × 2^-24.
        float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

uint16_t floatToHalf(float value)
{
    uint32_t bits = std::bit_cast<uint32_t>(value);
    uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    uint32_t exponent = (bits >> 23) & 0xffu;
    uint32_t mantissa = bits & 0x7fffffu;
    if (exponent == 0xff)
        return sign | 0x7c00u | (mantissa ? 0x200u | static_cast<uint16_t>(mantissa >> 13) : 0u);
    int unbiased = static_cast<int>(exponent) - 127;
    if (unbiased > 15)
        return sign | 0x7c00u;
    if (unbiased >= -14) {
        // Normal half: keep 10 mantissa bits, round the 13 dropped ones to nearest, ties to even; a
        // carry out of the mantissa moves the exponent up (to infinity at the top), as it should.
        uint32_t half = (static_cast<uint32_t>(unbiased + 15) << 10) | (mantissa >> 13);
        uint32_t rest = mantissa & 0x1fffu;
        if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
            ++half;
        return sign | static_cast<uint16_t>(half);
    }
    if (unbiased < -25)
        return sign;
    // Subnormal half: the value in units of 2^-24, rounded to nearest, ties to even.
    uint32_t full = mantissa | 0x800000u;
    int shift = -unbiased - 1; // 14 + 13 - (unbiased + 14) with the implicit bit at 23
    uint32_t half = full >> shift;
    uint32_t rest = full & ((1u << shift) - 1);
    uint32_t midpoint = 1u << (shift - 1);
    if (rest > midpoint || (rest == midpoint && (half & 1u)))
        ++half;
    return sign | static_cast<uint16_t>(half);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// What the stub calls. Nothing it raises may leave it: the inline call moved the caller's stack
// pointer past its red zone without telling the unwinder, so no unwinding may pass that frame.
extern "C" void zyl_reportOffsetOutOfBounds() noexcept
{
    try {
        reportBinaryError("Offset out of bounds");
    } catch (...) {
    }
}

// Saves what a call may change (the integer argument and scratch registers, all sixteen vector
// registers, the flags), aligns the stack, reports, and restores it all.
asm(R"(
    .pushsection .text
    .globl zyl_reportOffsetOutOfBoundsKeepingRegisters
    .type zyl_reportOffsetOutOfBoundsKeepingRegisters, @function
zyl_reportOffsetOutOfBoundsKeepingRegisters:
    .cfi_startproc
    endbr64
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    pushfq
    pushq %rax
    pushq %rcx
    pushq %rdx
    pushq %rsi
    pushq %rdi
    pushq %r8
    pushq %r9
    pushq %r10
    pushq %r11
    andq $-16, %rsp
    subq $256, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movdqu %xmm8, 128(%rsp)
    movdqu %xmm9, 144(%rsp)
    movdqu %xmm10, 160(%rsp)
    movdqu %xmm11, 176(%rsp)
    movdqu %xmm12, 192(%rsp)
    movdqu %xmm13, 208(%rsp)
    movdqu %xmm14, 224(%rsp)
    movdqu %xmm15, 240(%rsp)
    call zyl_reportOffsetOutOfBounds@PLT
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    movdqu 128(%rsp), %xmm8
    movdqu 144(%rsp), %xmm9
    movdqu 160(%rsp), %xmm10
    movdqu 176(%rsp), %xmm11
    movdqu 192(%rsp), %xmm12
    movdqu 208(%rsp), %xmm13
    movdqu 224(%rsp), %xmm14
    movdqu 240(%rsp), %xmm15
    leaq -80(%rbp), %rsp
    popq %r11
    popq %r10
    popq %r9
    popq %r8
    popq %rdi
    popq %rsi
    popq %rdx
    popq %rcx
    popq %rax
    popfq
    popq %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size zyl_reportOffsetOutOfBoundsKeepingRegisters, .-zyl_reportOffsetOutOfBoundsKeepingRegisters
    .popsection
)");
#endif

rt::Ref<DataView> DataView::make(
    rt::Ref<ArrayBuffer> buffer, const NumberValue& byteOffset, std::optional<NumberValue> byteLength)
{
    if (!buffer) {
        reportBinaryError("Invalid byteOffset");
        return nullptr;
    }
    NumberValue bufferLength = buffer->byteLength();
    NumberValue length = byteLength ? *byteLength : bufferLength - byteOffset;
    double offset = byteOffset.doubleValue();
    double size = length.doubleValue();
    double total = bufferLength.doubleValue();
    // Written so that NaN fails each test.
    bool offsetValid = offset >= 0 && offset <= total;
    bool lengthValid = size >= 0 && (byteOffset + length).doubleValue() <= total;
    if (!offsetValid)
        reportBinaryError("Invalid byteOffset");
    if (!lengthValid)
        reportBinaryError("Invalid byteLength");
    if (!offsetValid || !lengthValid)
        return nullptr;
    long start = byteOffset.integerValue();
    long limit = length.integerValue();
    long end = 0;
    if (__builtin_add_overflow(start, limit, &end) || end > buffer->length()) {
        reportBinaryError("Invalid byteLength");
        return nullptr;
    }
    auto view = rt::make<DataView>();
    view->m_store = buffer->store();
    view->m_base = view->m_store && view->m_store->bytes() ? view->m_store->bytes() + start : nullptr;
    view->m_limit = view->m_base ? limit : 0;
    view->m_memoryOwner = buffer;
    view->m_buffer = std::move(buffer);
    view->m_byteOffset = byteOffset;
    view->m_byteLength = length;
    return view;
}

void DataView::setByteLength(const NumberValue& length)
{
    long start = m_base && m_store ? static_cast<long>(m_base - m_store->bytes()) : 0;
    long size = length.integerValue();
    long end = 0;
    long available = m_store ? static_cast<long>(m_store->length()) : 0;
    if (!(length.doubleValue() >= 0) || __builtin_add_overflow(start, size, &end) || end > available) {
        reportBinaryError("Invalid byteLength");
        return;
    }
    m_byteLength = length;
    m_limit = m_base ? size : 0;
}

std::optional<NumberValue> DataView::getFloat16(long byteOffset, bool littleEndian) const
{
    auto bits = littleEndian ? getLittleEndianIntegerValue<uint16_t>(byteOffset)
                             : getBigEndianIntegerValue<uint16_t>(byteOffset);
    return bits ? std::optional<NumberValue>(NumberValue(halfToFloat(*bits))) : std::nullopt;
}

void DataView::setFloat16(const NumberValue& byteOffset, const NumberValue& value, bool littleEndian)
{
    setFloat16(byteOffset.integerValue(), Float16 { floatToHalf(value.floatValue()) }, littleEndian);
}

void DataView::setFloat16(long byteOffset, Float16 value, bool littleEndian)
{
    if (littleEndian)
        setLittleEndianIntegerValue<uint16_t>(byteOffset, value.bits);
    else
        setBigEndianIntegerValue<uint16_t>(byteOffset, value.bits);
}

} // namespace zyl

RT_IMPLEMENT(zyl::DataView) { }
