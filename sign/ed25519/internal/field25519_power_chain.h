// The chain of squares and products behind the field's two powers, over any
// element type and its square and product, so that the scalar field and the
// four lanes of the AVX2 body walk the same one.
#pragma once

// out := f^(2^250 - 1), the common stem of f^(p - 2) and f^((p - 5) / 8);
// *f11 gets f^11. squareTimes(out, f, n) makes f^(2^n), mul(out, f, g) f g;
// outputs may be inputs.
template <typename Element, typename SquareTimes, typename Mul>
void PowTwo250MinusOneChain(Element* out, Element* f11, const Element& f, SquareTimes squareTimes,
                            Mul mul) {
  Element f2, f9, t, e5, e10, e20, e50, e100;
  squareTimes(&f2, f, 1);
  squareTimes(&t, f2, 2);
  mul(&f9, t, f);    // f^9
  mul(f11, f9, f2);  // f^11
  squareTimes(&t, *f11, 1);
  mul(&e5, t, f9);  // f^(2^5 - 1)
  squareTimes(&t, e5, 5);
  mul(&e10, t, e5);  // f^(2^10 - 1)
  squareTimes(&t, e10, 10);
  mul(&e20, t, e10);  // f^(2^20 - 1)
  squareTimes(&t, e20, 20);
  mul(&t, t, e20);  // f^(2^40 - 1)
  squareTimes(&t, t, 10);
  mul(&e50, t, e10);  // f^(2^50 - 1)
  squareTimes(&t, e50, 50);
  mul(&e100, t, e50);  // f^(2^100 - 1)
  squareTimes(&t, e100, 100);
  mul(&t, t, e100);  // f^(2^200 - 1)
  squareTimes(&t, t, 50);
  mul(out, t, e50);  // f^(2^250 - 1)
}

// out := f^((p - 5) / 8), (p - 5) / 8 = (2^250 - 1) * 2^2 + 1.
template <typename Element, typename SquareTimes, typename Mul>
void PowP58Chain(Element* out, const Element& f, SquareTimes squareTimes, Mul mul) {
  Element stem, f11;
  PowTwo250MinusOneChain(&stem, &f11, f, squareTimes, mul);
  squareTimes(&stem, stem, 2);
  mul(out, stem, f);
}
