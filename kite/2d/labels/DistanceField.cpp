/*
 * Builds a glyph's signed distance field with an anti-aliased Euclidean distance transform, run
 * twice on coverage padded by kSpread pixels: first on the coverage, for distance outside the
 * shape, then on the inverted coverage, for distance inside. computeGradient gives edge pixels a
 * direction, Transform seeds each pixel and sweeps until nothing improves, and the two results are
 * combined into bytes.
 */
#include "kite/2d/labels/DistanceField.h"

#include <cmath>
#include <cstdint>

namespace kite {

namespace {

// kSqrt2 weights the side neighbours of the gradient kernel, kFar marks a pixel with no known
// edge, and kEpsilon is the least gain check accepts, so rounding cannot keep the sweeps going.
constexpr double kSqrt2 = 1.4142136;
constexpr double kFar = 1000000.0;
constexpr double kEpsilon = 1.0e-3;
constexpr int kSpread = 3;

// Gradients of the edge pixels (coverage strictly between 0 and 1) away from the border;
// other pixels keep what they hold.
void computeGradient(const std::vector<double>& img, int w, int h, std::vector<double>& gx,
                     std::vector<double>& gy) {
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      const int k = y * w + x;
      if (img[k] > 0.0 && img[k] < 1.0) {
        // Right column minus left column and bottom row minus top row, weighted 1, √2, 1, then
        // scaled to unit length.
        gx[k] = -img[k - w - 1] - kSqrt2 * img[k - 1] - img[k + w - 1] + img[k - w + 1] +
                kSqrt2 * img[k + 1] + img[k + w + 1];
        gy[k] = -img[k - w - 1] - kSqrt2 * img[k - w] - img[k - w + 1] + img[k + w - 1] +
                kSqrt2 * img[k + w] + img[k + w + 1];
        const double glength = gx[k] * gx[k] + gy[k] * gy[k];
        if (glength > 0.0) {
          const double root = std::sqrt(glength);
          gx[k] /= root;
          gy[k] /= root;
        }
      }
    }
  }
}

// Distance from the centre of a pixel of coverage `a` to the edge through it.
double edgeDistance(double gx, double gy, double a) {
  // A zero component is taken as an axis-aligned edge, giving 0.5 − a, which is positive while the
  // centre is outside (a = 0.25 gives 0.25).
  if (gx == 0.0 || gy == 0.0) return 0.5 - a;
  const double glength = std::sqrt(gx * gx + gy * gy);
  if (glength > 0.0) {
    gx /= glength;
    gy /= glength;
  }
  gx = std::fabs(gx);
  gy = std::fabs(gy);
  if (gx < gy) std::swap(gx, gy);
  // With gx ≥ gy ≥ 0, the edge cuts a corner while a is below a1, crosses as a band up to 1 − a1,
  // then cuts the far corner. Example: gx = gy = 0.7071 and a = 0.25 give a1 = 0.5 and 0.7071 −
  // 0.5 = 0.2071.
  const double a1 = 0.5 * gy / gx;
  if (a < a1) return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
  if (a < 1.0 - a1) return (0.5 - a) * gx;
  return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

// distx and disty hold, for each pixel, its offset from the edge pixel it is measured against, and
// dist holds the distance so far.
struct Transform {
  const std::vector<double>& img;
  const std::vector<double>& gx;
  const std::vector<double>& gy;
  int w;
  int h;
  std::vector<int16_t>& distx;
  std::vector<int16_t>& disty;
  std::vector<double>& dist;

  double candidateDistance(int c, int xc, int yc, int xi, int yi) const {
    const int closest = c - xc - yc * w;
    if (closest < 0 || closest >= w * h) return kFar;
    double a = img[size_t(closest)];
    if (a > 1.0) a = 1.0;
    if (a < 0.0) a = 0.0;
    if (a == 0.0) return kFar;
    // Centre-to-centre distance plus the sub-pixel part, which uses the offset's direction as the
    // gradient; offset (2, 0) to a half-covered pixel gives 2 + 0 = 2.
    const double di = std::sqrt(double(xi) * xi + double(yi) * yi);
    const double df = di == 0.0 ? edgeDistance(gx[size_t(closest)], gy[size_t(closest)], a)
                                : edgeDistance(xi, yi, a);
    return di + df;
  }

  // Whether the neighbour at (dx, dy) offers pixel i a nearer edge.
  bool check(int i, int dx, int dy) {
    // Pixels at or past the edge are never updated.
    if (dist[size_t(i)] <= 0) return false;
    const int n = i + dx + dy * w;
    const int xc = distx[size_t(n)];
    const int yc = disty[size_t(n)];
    // The neighbour's offset, moved one step, points from the same edge pixel to i.
    const int xi = xc - dx;
    const int yi = yc - dy;
    const double d = candidateDistance(n, xc, yc, xi, yi);
    if (d < dist[size_t(i)] - kEpsilon) {
      distx[size_t(i)] = int16_t(xi);
      disty[size_t(i)] = int16_t(yi);
      dist[size_t(i)] = d;
      return true;
    }
    return false;
  }

  void run() {
    for (int i = 0; i < w * h; ++i) {
      distx[size_t(i)] = 0;
      disty[size_t(i)] = 0;
      const double v = img[size_t(i)];
      if (v <= 0.0) {
        dist[size_t(i)] = kFar;
      } else if (v < 1.0) {
        dist[size_t(i)] = edgeDistance(gx[size_t(i)], gy[size_t(i)], v);
      } else {
        dist[size_t(i)] = 0.0;
      }
    }
    bool changed;
    do {
      changed = false;
      // Forward sweep: rows go top to bottom and each pixel tests its neighbours to the left and
      // above, then a right-to-left run carries values along the row. The edge columns test only
      // neighbours inside the row.
      for (int y = 1; y < h; ++y) {
        int i = y * w;
        changed |= check(i, 0, -1);
        if (w > 1) changed |= check(i, 1, -1);
        for (int x = 1; x < w - 1; ++x) {
          i = y * w + x;
          changed |= check(i, -1, 0);
          changed |= check(i, -1, -1);
          changed |= check(i, 0, -1);
          changed |= check(i, 1, -1);
        }
        if (w > 1) {
          i = y * w + w - 1;
          changed |= check(i, -1, 0);
          changed |= check(i, -1, -1);
          changed |= check(i, 0, -1);
        }
        for (int x = w - 2; x >= 0; --x) changed |= check(y * w + x, 1, 0);
      }
      // Mirrored backward sweep; rounds repeat until one changes nothing.
      for (int y = h - 2; y >= 0; --y) {
        int i = y * w + w - 1;
        changed |= check(i, 0, 1);
        if (w > 1) changed |= check(i, -1, 1);
        for (int x = w - 2; x >= 1; --x) {
          i = y * w + x;
          changed |= check(i, 1, 0);
          changed |= check(i, 1, 1);
          changed |= check(i, 0, 1);
          changed |= check(i, -1, 1);
        }
        if (w > 1) {
          i = y * w;
          changed |= check(i, 1, 0);
          changed |= check(i, 1, 1);
          changed |= check(i, 0, 1);
        }
        for (int x = 1; x < w; ++x) changed |= check(y * w + x, -1, 0);
      }
    } while (changed);
  }
};

}  // namespace

std::vector<unsigned char> makeDistanceMap(const unsigned char* img, long width, long height) {
  // Negative sizes give an empty map. A 10 × 20 image pads to 16 × 26, giving 416 bytes out; a
  // null image has no coverage, so every byte ends as 0.
  if (width < 0 || height < 0) return {};
  const int w = int(width) + 2 * kSpread;
  const int h = int(height) + 2 * kSpread;
  const size_t count = size_t(w) * size_t(h);
  std::vector<double> data(count, 0.0), gx(count, 0.0), gy(count, 0.0);
  std::vector<double> outside(count, 0.0), inside(count, 0.0);
  std::vector<int16_t> distx(count, 0), disty(count, 0);

  if (img) {
    for (long y = 0; y < height; ++y) {
      for (long x = 0; x < width; ++x) {
        data[size_t((y + kSpread) * w + kSpread + x)] = img[y * width + x] / 255.0;
      }
    }
  }

  computeGradient(data, w, h, gx, gy);
  Transform{data, gx, gy, w, h, distx, disty, outside}.run();
  // Negative values belong to pixels past the edge, which the other pass measures.
  for (double& d : outside) {
    if (d < 0) d = 0;
  }

  for (double& v : data) v = 1.0 - v;
  computeGradient(data, w, h, gx, gy);
  Transform{data, gx, gy, w, h, distx, disty, inside}.run();
  for (double& d : inside) {
    if (d < 0) d = 0;
  }

  std::vector<unsigned char> out(count);
  for (size_t i = 0; i < count; ++i) {
    // 16 steps per pixel: 2 pixels outside gives 128 − 32 = 96 and 1 pixel inside gives 144;
    // beyond 8 pixels outside the value clamps to 0.
    double value = 128.0 - 16.0 * (outside[i] - inside[i]);
    if (value < 0) value = 0;
    if (value > 255) value = 255;
    out[i] = static_cast<unsigned char>(value);
  }
  return out;
}

}  // namespace kite
