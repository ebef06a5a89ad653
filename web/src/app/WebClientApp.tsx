// Placeholder root until the real application root lands.
export function WebClientApp() {
  return null;
}
