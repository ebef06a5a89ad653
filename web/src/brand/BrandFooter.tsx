import { texts } from '../lib/texts';
import { isWebLink } from './brand';
import type { BrandConfig } from './brandConfig';

export function BrandFooter({ brand }: { brand: BrandConfig }) {
  const home = brand.links?.home;
  return (
    <div className="zc-footer">
      {home && isWebLink(home) ? (
        <a href={home} target="_blank" rel="noreferrer">
          {brand.productName}
          {texts.footerSuffix}
        </a>
      ) : null}
    </div>
  );
}
