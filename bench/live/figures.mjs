// The figures the live benchmarks print: percentiles of a list of times in milliseconds.
export const pct = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

export const summary = (name, values) =>
  console.log(`${name}: n=${values.length} p50=${pct(values, 50).toFixed(1)} ms p95=${pct(values, 95).toFixed(1)} ms max=${Math.max(...values).toFixed(1)} ms`);
