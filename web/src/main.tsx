import React from 'react';
import { createRoot } from 'react-dom/client';
import { WebClientApp } from './app/WebClientApp';
import { registerServiceWorker } from './pwa/registerServiceWorker';

registerServiceWorker();
createRoot(document.getElementById('root')!).render(
  <React.StrictMode>
    <WebClientApp />
  </React.StrictMode>,
);
