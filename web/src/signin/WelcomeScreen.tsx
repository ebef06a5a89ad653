import { useState, type FormEvent } from 'react';
import { loginWithPassword, startSsoLogin } from '../api/client';
import type { Employee } from '../api/types';
import { BrandFooter } from '../brand/BrandFooter';
import type { BrandConfig } from '../brand/brandConfig';
import { errorText } from '../lib/errorText';
import { texts } from '../lib/texts';
import { showPassword, showSso } from './signInChoices';
import { useSignInConfig } from './useSignInConfig';

export interface WelcomeScreenProps {
  brand: BrandConfig;
  onEmployeeLogin(employee: Employee): void;
  onContinue(): void;
}

type Mode = 'password' | 'guest' | null;

const mutedNote = { color: 'var(--zc-text-muted)', fontSize: 14, marginTop: 0 } as const;

export function WelcomeScreen({ brand, onEmployeeLogin, onContinue }: WelcomeScreenProps) {
  const { ssoConfig, authConfig } = useSignInConfig();
  const [mode, setMode] = useState<Mode>(null);
  const [ssoBusy, setSsoBusy] = useState(false);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [passwordBusy, setPasswordBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const choose = (next: Mode) => {
    setMode(next);
    setError(null);
  };

  const startSso = async () => {
    setSsoBusy(true);
    setError(null);
    try {
      await startSsoLogin(); // on success the page leaves and the screen stays busy
    } catch (failure) {
      setSsoBusy(false);
      setError(errorText(failure, texts.ssoFailed));
    }
  };

  const signIn = async (event: FormEvent) => {
    event.preventDefault();
    setPasswordBusy(true);
    setError(null);
    try {
      const employee = await loginWithPassword(email.trim(), password);
      onEmployeeLogin(employee);
      onContinue();
    } catch (failure) {
      setError(errorText(failure, texts.apiLoginFailed));
    } finally {
      setPasswordBusy(false);
    }
  };

  const errorBox = error ? <div className="zc-error">{error}</div> : null;

  let card;
  if (mode === 'password') {
    card = (
      <form onSubmit={signIn}>
        <div className="zc-field">
          <label className="zc-label" htmlFor="w-email">{texts.emailLabel}</label>
          <input id="w-email" className="zc-input" type="email" autoComplete="username" autoFocus
            placeholder={texts.emailPlaceholder} value={email} onChange={(e) => setEmail(e.target.value)} />
        </div>
        <div className="zc-field">
          <label className="zc-label" htmlFor="w-pass">{texts.passwordLabel}</label>
          <input id="w-pass" className="zc-input" type="password" autoComplete="current-password"
            placeholder={texts.passwordPlaceholder} value={password} onChange={(e) => setPassword(e.target.value)} />
        </div>
        <button type="submit" className="zc-btn" disabled={passwordBusy || email.trim() === '' || password === ''}>
          {passwordBusy ? texts.passwordBusy : texts.passwordSubmit}
        </button>
        <button type="button" className="zc-btn zc-btn--link" onClick={() => choose(null)}>{texts.back}</button>
        {errorBox}
      </form>
    );
  } else if (mode === 'guest') {
    card = (
      <>
        <p style={mutedNote}>{texts.guestNote}</p>
        <button type="button" className="zc-btn" onClick={onContinue}>{texts.guestContinue}</button>
        <button type="button" className="zc-btn zc-btn--link" onClick={() => setMode(null)}>{texts.back}</button>
      </>
    );
  } else {
    card = (
      <>
        {showSso(ssoConfig, authConfig) ? (
          <button type="button" className="zc-btn" disabled={ssoBusy} onClick={startSso}>
            {ssoBusy ? texts.ssoBusy : texts.ssoButtonPrefix + ssoConfig.providerName}
          </button>
        ) : null}
        {showPassword(authConfig) ? (
          <button type="button" className="zc-btn zc-btn--ghost" onClick={() => choose('password')}>{texts.passwordChoice}</button>
        ) : null}
        <button type="button" className="zc-btn zc-btn--ghost" onClick={() => choose('guest')}>{texts.guestChoice}</button>
        {errorBox}
      </>
    );
  }

  return (
    <div className="zc-welcome">
      <div className="zc-welcome__arc" />
      <div className="zc-welcome__glow" />
      <div className="zc-panel">
        <div className="zc-brand">
          <img className="zc-brand__logo" src={brand.logoUrl} alt={brand.productName} />
          <h1 className="zc-brand__name">{brand.productName}</h1>
          <p className="zc-brand__tagline">{brand.tagline ?? texts.defaultTagline}</p>
        </div>
        <div className="zc-card">{card}</div>
        <BrandFooter brand={brand} />
      </div>
    </div>
  );
}
