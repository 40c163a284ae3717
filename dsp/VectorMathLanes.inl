// The body of one vector level of VectorMath. Each level's file defines, inside an
// unnamed namespace, `Vector`, `width`, `load`, `store` and the four SLEEF calls
// `tanhLanes`, `log10Lanes`, `powerOfTenLanes` and `powLanes`, then includes this file:
// everything here then has internal linkage and is compiled for that level's
// instruction set alone, so no wider code can stand in for another level's.

// Whole vectors straight from the arrays; the last few values through a zeroed vector.
template <typename Lanes>
void applyLanes (const float* in, float* out, int count, Lanes lanes) noexcept
{
    int n = 0;
    for (; n + width <= count; n += width)
        store (out + n, lanes (load (in + n)));
    if (n == count)
        return;
    alignas (64) float rest[width] {};
    for (int k = 0; n + k < count; ++k)
        rest[k] = in[n + k];
    store (rest, lanes (load (rest)));
    for (int k = 0; n + k < count; ++k)
        out[n + k] = rest[k];
}

void tanhArray (const float* in, float* out, int count) noexcept
{
    applyLanes (in, out, count, [] (Vector v) { return tanhLanes (v); });
}

void log10Array (const float* in, float* out, int count) noexcept
{
    applyLanes (in, out, count, [] (Vector v) { return log10Lanes (v); });
}

void powerOfTenArray (const float* in, float* out, int count) noexcept
{
    applyLanes (in, out, count, [] (Vector v) { return powerOfTenLanes (v); });
}

void powArray (const float* in, float exponent, float* out, int count) noexcept
{
    alignas (64) float exponents[width];
    for (auto& e : exponents)
        e = exponent;
    const Vector exponentLanes = load (exponents);
    applyLanes (in, out, count, [exponentLanes] (Vector v) { return powLanes (v, exponentLanes); });
}

const quillaro::VectorMath::Functions functions { tanhArray, log10Array, powerOfTenArray, powArray };
