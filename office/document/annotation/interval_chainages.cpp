#include "interval_chainages.h"

#include <algorithm>
#include <cmath>

#include "bulge_arc.h"

namespace office {

namespace {

// The smallest usable interval or step, and the distance within which a range chainage counts
// as already present.
constexpr double kSmallest = 0.005;

bool Same(double a, double b) { return kdx::Is_Zero(a - b); }

bool AnyOf(const std::array<double, 4>& group, double x) {
  return std::any_of(group.begin(), group.end(), [x](double c) { return Same(c, x); });
}

void RemoveFirstEqual(std::vector<double>* list, double value) {
  auto it = std::find_if(list->begin(), list->end(), [value](double c) { return Same(c, value); });
  if (it != list->end()) list->erase(it);
}

}  // namespace

XSectChainageEntry ClampSelectionEntry(XSectChainageEntry entry, double start, double end) {
  if (entry.m_dFrom < start) entry.m_dFrom = start;
  // A non-finite end marks a single chainage and stays (an infinite one as well as NaN).
  if (std::isfinite(entry.m_dTo) && entry.m_dTo > end) entry.m_dTo = end;
  entry.m_dStep = std::fabs(entry.m_dStep);
  return entry;
}

std::vector<double> ChainBlockChainages(const std::vector<kdx::ULSectPt>& block, double start, double end) {
  std::vector<double> chainages;
  for (size_t k = 0; k < block.size(); ++k) {
    if (block[k].GetFlag() & 1) continue;
    const double c = block[k].GetChainage(false);
    if (k == 0 && !Same(c, start)) chainages.push_back(start);
    chainages.push_back(c);
    if (k + 1 == block.size() && !Same(c, end)) chainages.push_back(end);
  }
  return chainages;
}

std::optional<std::vector<double>> ComputeIntervalChainages(const IntervalChainageRequest& r) {
  const double A = r.start, B = r.end;
  const double S = kdx::Is_Zero(r.scaleFactor) ? 1.0 : r.scaleFactor;
  const auto& groups = r.tangentGroups;
  size_t g = 0;
  while (g < groups.size() && groups[g][3] < A) ++g;
  if (g == groups.size()) return std::nullopt;

  std::vector<double> candidates{A};
  double last = A;
  for (size_t j = g; j < groups.size(); ++j) {
    const std::array<double, 4>& G = groups[j];
    const std::array<double, 4>* P = j > g ? &groups[j - 1] : nullptr;
    // The straight before the group.
    const double I = r.straightInterval;
    if (I > kSmallest) {
      double x = 0.0;
      if (std::fabs(last) < I) {
        x = last < 0.0 ? 0.0 : I;
      } else {
        const double rest = std::fmod(last, I);
        x = last < 0.0 ? last - rest - I : last - rest + I;
      }
      for (; x < G[0]; x += I) {
        if (A < x && x < B) {
          if (!(r.labelGeometry && P && AnyOf(*P, x))) candidates.push_back(x);
          last = x;
        }
      }
    }
    // The curve of the group.
    if (!Same(G[0], G[3])) {
      const double J = r.curveInterval;
      if (J > kSmallest) {
        double x = last - std::fmod(last, J) + J;
        while (x < G[0]) x += J;
        for (; x < G[3]; x += J) {
          if (A <= x && x < B) {
            if (!(r.labelGeometry && (AnyOf(G, x) || (P && AnyOf(*P, x))))) candidates.push_back(x);
            last = x;
          }
        }
      } else {
        last = G[3];
      }
    }
  }
  candidates.push_back(B);

  // The selection, scaled.
  for (const XSectChainageEntry& e : r.selection) {
    const double F = e.m_dFrom * S, T = e.m_dTo * S, D = e.m_dStep * S;
    if (e.m_bOmit) {
      RemoveFirstEqual(&candidates, F);
    } else if (!std::isfinite(e.m_dTo)) {
      candidates.push_back(F);
    } else if (e.m_dStep >= kSmallest) {
      auto offer = [&](double value) {
        if (!(A < value && value < B)) return;
        const bool present = std::any_of(candidates.begin(), candidates.end(),
                                         [value](double c) { return std::fabs(c - value) < kSmallest; });
        if (!present) candidates.push_back(value);
      };
      // Values outside the alignment are never added, so the walk starts at its first step
      // past the start and stops at the end (a huge stored range cannot stall the run).
      double v = F;
      if (D > 0.0 && v < A) v += std::floor((A - v) / D) * D;
      for (; D > 0.0 && v < T && v < B; v += D) offer(v);
      if (D <= 0.0) offer(F);
      offer(T);
    }
  }

  std::sort(candidates.begin(), candidates.end());
  std::vector<double> unique;
  for (double c : candidates)
    if (unique.empty() || !Same(c, unique.back())) unique.push_back(c);

  // Omissions once more, on the sorted list with the unscaled values.
  for (const XSectChainageEntry& e : r.selection) {
    if (!e.m_bOmit) continue;
    if (!std::isfinite(e.m_dTo)) {
      RemoveFirstEqual(&unique, e.m_dFrom);
    } else {
      std::erase_if(unique, [&](double c) { return e.m_dFrom <= c && c <= e.m_dTo; });
    }
  }

  std::vector<double> out;
  for (double c : unique) out.push_back(Same(c, A) || Same(c, B) ? c : c * S);
  return out;
}

}  // namespace office
