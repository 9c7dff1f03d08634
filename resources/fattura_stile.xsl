<?xml version="1.0" encoding="UTF-8"?>
<!--
  ZoMirel display stylesheet for Italian electronic invoices (FatturaPA 1.2.x):
  ordinary invoices (FPA12, FPR12) and simplified ones (FSM10).

  Elements are matched by local name, so the file renders the same whatever
  namespace prefix (or none) the producer used. Every text of the invoice is
  written through value-of and is therefore escaped; amounts keep the digits
  of the file, dates yyyy-mm-dd show as dd/mm/yyyy. Attachments show their
  names only, never their content. The page needs no script and no external
  resource, and prints on A4.

  The parameter allegati_estratti lists the attachments the program wrote
  beside the invoice, one per line, each as its file: address, a tab and
  its name; they are listed under the invoice as links that open them.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-system="about:legacy-compat"/>
  <xsl:strip-space elements="*"/>

  <xsl:param name="allegati_estratti" select="''"/>

  <!-- Code lists, one "|code=meaning|" entry a line, read by the "codice" template. -->
  <xsl:variable name="TIPI_DOCUMENTO">
    |TD01=Fattura|
    |TD02=Acconto/anticipo su fattura|
    |TD03=Acconto/anticipo su parcella|
    |TD04=Nota di credito|
    |TD05=Nota di debito|
    |TD06=Parcella|
    |TD07=Fattura semplificata|
    |TD08=Nota di credito semplificata|
    |TD09=Nota di debito semplificata|
    |TD16=Integrazione fattura reverse charge interno|
    |TD17=Integrazione/autofattura per acquisto servizi dall'estero|
    |TD18=Integrazione per acquisto di beni intracomunitari|
    |TD19=Integrazione/autofattura per acquisto di beni ex art. 17 c. 2 DPR 633/72|
    |TD20=Autofattura per regolarizzazione e integrazione delle fatture|
    |TD21=Autofattura per splafonamento|
    |TD22=Estrazione beni da Deposito IVA|
    |TD23=Estrazione beni da Deposito IVA con versamento dell'IVA|
    |TD24=Fattura differita (art. 21 c. 4 lett. a DPR 633/72)|
    |TD25=Fattura differita (art. 21 c. 4 terzo periodo lett. b DPR 633/72)|
    |TD26=Cessione di beni ammortizzabili e passaggi interni|
    |TD27=Fattura per autoconsumo o cessioni gratuite senza rivalsa|
    |TD28=Acquisti da San Marino con IVA (fattura cartacea)|
    |TD29=Comunicazione per omessa o irregolare fatturazione|
  </xsl:variable>
  <xsl:variable name="FORMATI">
    |FPA12=verso la Pubblica Amministrazione|
    |FPR12=tra privati|
    |FSM10=semplificata|
  </xsl:variable>
  <xsl:variable name="REGIMI_FISCALI">
    |RF01=Ordinario|
    |RF02=Contribuenti minimi|
    |RF04=Agricoltura e attività connesse e pesca|
    |RF05=Vendita sali e tabacchi|
    |RF06=Commercio fiammiferi|
    |RF07=Editoria|
    |RF08=Gestione servizi telefonia pubblica|
    |RF09=Rivendita documenti di trasporto pubblico e di sosta|
    |RF10=Intrattenimenti, giochi e altre attività (DPR 640/72)|
    |RF11=Agenzie viaggi e turismo|
    |RF12=Agriturismo|
    |RF13=Vendite a domicilio|
    |RF14=Rivendita beni usati, oggetti d'arte, d'antiquariato o da collezione|
    |RF15=Agenzie di vendite all'asta di oggetti d'arte, antiquariato o da collezione|
    |RF16=IVA per cassa P.A.|
    |RF17=IVA per cassa|
    |RF18=Altro|
    |RF19=Regime forfettario|
  </xsl:variable>
  <xsl:variable name="NATURE">
    |N1=Esclusa ex art. 15|
    |N2=Non soggetta|
    |N2.1=Non soggetta (artt. da 7 a 7-septies DPR 633/72)|
    |N2.2=Non soggetta, altri casi|
    |N3=Non imponibile|
    |N3.1=Non imponibile, esportazioni|
    |N3.2=Non imponibile, cessioni intracomunitarie|
    |N3.3=Non imponibile, cessioni verso San Marino|
    |N3.4=Non imponibile, operazioni assimilate alle esportazioni|
    |N3.5=Non imponibile, a seguito di dichiarazioni d'intento|
    |N3.6=Non imponibile, altre operazioni che non concorrono al plafond|
    |N4=Esente|
    |N5=Regime del margine / IVA non esposta|
    |N6=Inversione contabile|
    |N6.1=Inversione contabile, rottami e materiali di recupero|
    |N6.2=Inversione contabile, oro e argento|
    |N6.3=Inversione contabile, subappalto nel settore edile|
    |N6.4=Inversione contabile, cessione di fabbricati|
    |N6.5=Inversione contabile, telefoni cellulari|
    |N6.6=Inversione contabile, prodotti elettronici|
    |N6.7=Inversione contabile, comparto edile e settori connessi|
    |N6.8=Inversione contabile, settore energetico|
    |N6.9=Inversione contabile, altri casi|
    |N7=IVA assolta in altro stato UE|
  </xsl:variable>
  <xsl:variable name="ESIGIBILITA">
    |I=immediata|
    |D=differita|
    |S=scissione dei pagamenti|
  </xsl:variable>
  <xsl:variable name="TIPI_RITENUTA">
    |RT01=Ritenuta persone fisiche|
    |RT02=Ritenuta persone giuridiche|
    |RT03=Contributo INPS|
    |RT04=Contributo ENASARCO|
    |RT05=Contributo ENPAM|
    |RT06=Altro contributo previdenziale|
  </xsl:variable>
  <xsl:variable name="TIPI_CASSA">
    |TC01=Cassa nazionale previdenza e assistenza avvocati e procuratori legali|
    |TC02=Cassa previdenza dottori commercialisti|
    |TC03=Cassa previdenza e assistenza geometri|
    |TC04=Cassa nazionale previdenza e assistenza ingegneri e architetti liberi professionisti|
    |TC05=Cassa nazionale del notariato|
    |TC06=Cassa nazionale previdenza e assistenza ragionieri e periti commerciali|
    |TC07=ENASARCO|
    |TC08=ENPACL|
    |TC09=ENPAM|
    |TC10=ENPAF|
    |TC11=ENPAV|
    |TC12=ENPAIA|
    |TC13=Fondo previdenza impiegati imprese di spedizione e agenzie marittime|
    |TC14=INPGI|
    |TC15=ONAOSI|
    |TC16=CASAGIT|
    |TC17=EPPI|
    |TC18=EPAP|
    |TC19=ENPAB|
    |TC20=ENPAPI|
    |TC21=ENPAP|
    |TC22=INPS|
  </xsl:variable>
  <xsl:variable name="CONDIZIONI_PAGAMENTO">
    |TP01=Pagamento a rate|
    |TP02=Pagamento completo|
    |TP03=Anticipo|
  </xsl:variable>
  <xsl:variable name="MODALITA_PAGAMENTO">
    |MP01=Contanti|
    |MP02=Assegno|
    |MP03=Assegno circolare|
    |MP04=Contanti presso Tesoreria|
    |MP05=Bonifico|
    |MP06=Vaglia cambiario|
    |MP07=Bollettino bancario|
    |MP08=Carta di pagamento|
    |MP09=RID|
    |MP10=RID utenze|
    |MP11=RID veloce|
    |MP12=RIBA|
    |MP13=MAV|
    |MP14=Quietanza erario|
    |MP15=Giroconto su conti di contabilità speciale|
    |MP16=Domiciliazione bancaria|
    |MP17=Domiciliazione postale|
    |MP18=Bollettino di c/c postale|
    |MP19=SEPA Direct Debit|
    |MP20=SEPA Direct Debit CORE|
    |MP21=SEPA Direct Debit B2B|
    |MP22=Trattenuta su somme già riscosse|
    |MP23=PagoPA|
  </xsl:variable>
  <xsl:variable name="TIPI_CESSIONE">
    |SC=Sconto|
    |PR=Premio|
    |AB=Abbuono|
    |AC=Spesa accessoria|
  </xsl:variable>
  <xsl:variable name="SOCI">
    |SU=socio unico|
    |SM=più soci|
  </xsl:variable>
  <xsl:variable name="LIQUIDAZIONE">
    |LS=in liquidazione|
    |LN=non in liquidazione|
  </xsl:variable>
  <xsl:variable name="EMITTENTI">
    |CC=Cessionario/committente|
    |TZ=Terzo|
  </xsl:variable>

  <!-- ===================================================== page -->

  <xsl:template match="/">
    <xsl:variable name="fattura" select="*[local-name()='FatturaElettronica' or local-name()='FatturaElettronicaSemplificata']"/>
    <html lang="it">
      <head>
        <meta name="viewport" content="width=device-width, initial-scale=1"/>
        <title>
          <xsl:text>Fattura elettronica</xsl:text>
          <xsl:for-each select="$fattura/*[local-name()='FatturaElettronicaBody'][1]/*[local-name()='DatiGenerali']/*[local-name()='DatiGeneraliDocumento']/*[local-name()='Numero']">
            <xsl:value-of select="concat(' n. ', normalize-space(.))"/>
          </xsl:for-each>
        </title>
        <style>
          @page { size: A4; margin: 12mm 11mm; }
          * { box-sizing: border-box; }
          html { background: #e9edf2; }
          body { margin: 0; padding: 24px 12px; color: #1c2430;
                 font: 13px/1.45 "Segoe UI", "Helvetica Neue", Arial, "Liberation Sans", sans-serif; }
          .foglio { max-width: 1080px; margin: 0 auto; background: #fff; padding: 28px 34px 34px;
                    border-radius: 6px; box-shadow: 0 1px 4px rgba(20, 30, 45, .18); }
          h1 { font-size: 22px; margin: 0; letter-spacing: .2px; }
          h2 { font-size: 18px; margin: 0; }
          h3 { font-size: 12px; margin: 18px 0 6px; text-transform: uppercase; letter-spacing: .7px; color: #3f5573; }
          .testata { display: flex; justify-content: space-between; align-items: flex-end; gap: 16px;
                     border-bottom: 3px solid #2f5d8a; padding-bottom: 10px; margin-bottom: 16px; }
          .sottotitolo { color: #5b6778; margin-top: 3px; }
          .parti { display: flex; gap: 14px; flex-wrap: wrap; }
          .parte { flex: 1 1 300px; border: 1px solid #d3dae3; border-radius: 6px; padding: 10px 14px 12px; }
          .parte h3 { margin-top: 0; }
          .nome { font-size: 15px; font-weight: 600; margin-bottom: 4px; }
          .indirizzo { margin: 2px 0 6px; }
          .nota { color: #5b6778; font-size: 12px; }
          table { border-collapse: collapse; width: 100%; }
          table.voci { width: auto; }
          table.compatta { width: auto; min-width: 60%; }
          table.voci th { text-align: left; font-weight: normal; color: #5b6778; padding: 1px 14px 1px 0; vertical-align: top; white-space: nowrap; }
          table.voci td { padding: 1px 0; vertical-align: top; }
          table.elenco th { background: #eef2f7; color: #33465f; font-weight: 600; text-align: left;
                            padding: 5px 7px; border-bottom: 1px solid #c8d1dc; font-size: 12px; }
          table.elenco td { padding: 5px 7px; border-bottom: 1px solid #e3e8ee; vertical-align: top; }
          table.elenco tr { break-inside: avoid; page-break-inside: avoid; }
          .num { text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; }
          table.elenco th.num { text-align: right; }
          .dettaglio { display: block; color: #5b6778; font-size: 12px; }
          .trasmissione { margin-top: 14px; padding: 8px 14px; background: #f6f8fa; border-radius: 6px; }
          .trasmissione h3 { margin-top: 2px; }
          .trasmissione table.voci { display: inline-table; margin-right: 36px; }
          .documento { margin-top: 26px; }
          .intestazione-documento { display: flex; justify-content: space-between; align-items: baseline; gap: 16px;
                                    flex-wrap: wrap; border-bottom: 1px solid #c8d1dc; padding-bottom: 6px; }
          .tipo { display: inline-block; background: #2f5d8a; color: #fff; border-radius: 4px; padding: 1px 8px;
                  font-size: 12px; font-weight: 600; margin-right: 8px; vertical-align: 2px; }
          .totale { font-size: 16px; font-weight: 600; white-space: nowrap; }
          .totale .nota { font-weight: normal; font-size: 12px; margin-right: 6px; }
          .causale { margin: 4px 0; white-space: pre-wrap; }
          .colonne { display: flex; gap: 30px; flex-wrap: wrap; }
          .vuoto { color: #8a1f1f; }
          @media print {
            html { background: #fff; }
            body { padding: 0; font-size: 11px; }
            .foglio { max-width: none; padding: 0; box-shadow: none; border-radius: 0; }
            .documento + .documento { break-before: page; page-break-before: always; }
            h3 { break-after: avoid; page-break-after: avoid; }
          }
        </style>
      </head>
      <body>
        <div class="foglio">
          <xsl:choose>
            <xsl:when test="$fattura">
              <xsl:apply-templates select="$fattura"/>
              <xsl:if test="$allegati_estratti != ''">
                <div class="documento">
                  <h3>Allegati estratti</h3>
                  <ul class="estratti">
                    <xsl:call-template name="collegamenti">
                      <xsl:with-param name="righe" select="$allegati_estratti"/>
                    </xsl:call-template>
                  </ul>
                </div>
              </xsl:if>
            </xsl:when>
            <xsl:otherwise>
              <p class="vuoto">Il file non contiene una fattura elettronica FatturaPA.</p>
            </xsl:otherwise>
          </xsl:choose>
        </div>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="*[local-name()='FatturaElettronica' or local-name()='FatturaElettronicaSemplificata']">
    <xsl:variable name="testata" select="*[local-name()='FatturaElettronicaHeader']"/>
    <xsl:variable name="formato" select="$testata/*[local-name()='DatiTrasmissione']/*[local-name()='FormatoTrasmissione']"/>
    <xsl:variable name="corpi" select="*[local-name()='FatturaElettronicaBody']"/>
    <div class="testata">
      <div>
        <h1>
          <xsl:text>Fattura elettronica</xsl:text>
          <xsl:if test="local-name()='FatturaElettronicaSemplificata'"> semplificata</xsl:if>
        </h1>
        <div class="sottotitolo">
          <xsl:if test="$formato">
            <xsl:text>Formato </xsl:text>
            <xsl:call-template name="codice">
              <xsl:with-param name="tabella" select="$FORMATI"/>
              <xsl:with-param name="valore" select="$formato"/>
            </xsl:call-template>
          </xsl:if>
          <xsl:if test="@versione">
            <xsl:value-of select="concat(' · versione ', @versione)"/>
          </xsl:if>
          <xsl:if test="@SistemaEmittente">
            <xsl:value-of select="concat(' · sistema emittente ', @SistemaEmittente)"/>
          </xsl:if>
        </div>
      </div>
      <xsl:if test="count($corpi) &gt; 1">
        <div class="nota"><xsl:value-of select="concat(count($corpi), ' documenti in questo file')"/></div>
      </xsl:if>
    </div>

    <div class="parti">
      <xsl:apply-templates select="$testata/*[local-name()='CedentePrestatore']" mode="parte">
        <xsl:with-param name="titolo" select="'Cedente / prestatore'"/>
      </xsl:apply-templates>
      <xsl:apply-templates select="$testata/*[local-name()='CessionarioCommittente']" mode="parte">
        <xsl:with-param name="titolo" select="'Cessionario / committente'"/>
      </xsl:apply-templates>
    </div>
    <xsl:if test="$testata/*[local-name()='RappresentanteFiscale' or local-name()='TerzoIntermediarioOSoggettoEmittente' or local-name()='SoggettoEmittente']">
      <div class="parti" style="margin-top: 14px">
        <xsl:apply-templates select="$testata/*[local-name()='RappresentanteFiscale']" mode="parte">
          <xsl:with-param name="titolo" select="'Rappresentante fiscale'"/>
        </xsl:apply-templates>
        <xsl:apply-templates select="$testata/*[local-name()='TerzoIntermediarioOSoggettoEmittente']" mode="parte">
          <xsl:with-param name="titolo" select="'Terzo intermediario o soggetto emittente'"/>
        </xsl:apply-templates>
        <xsl:for-each select="$testata/*[local-name()='SoggettoEmittente']">
          <div class="parte">
            <h3>Soggetto emittente</h3>
            <xsl:call-template name="codice">
              <xsl:with-param name="tabella" select="$EMITTENTI"/>
              <xsl:with-param name="valore" select="."/>
            </xsl:call-template>
          </div>
        </xsl:for-each>
      </div>
    </xsl:if>

    <xsl:apply-templates select="$testata/*[local-name()='DatiTrasmissione']"/>

    <xsl:for-each select="$corpi">
      <xsl:call-template name="documento">
        <xsl:with-param name="posizione" select="position()"/>
        <xsl:with-param name="quanti" select="last()"/>
      </xsl:call-template>
    </xsl:for-each>
  </xsl:template>

  <!-- ===================================================== parties -->

  <!-- A party of the header, in the ordinary layout (DatiAnagrafici/Anagrafica)
       or in the simplified one (fields directly under the party, or under
       IdentificativiFiscali and AltriDatiIdentificativi). -->
  <xsl:template match="*" mode="parte">
    <xsl:param name="titolo"/>
    <xsl:variable name="fiscali" select=". | *[local-name()='DatiAnagrafici' or local-name()='IdentificativiFiscali']"/>
    <xsl:variable name="anagrafica" select=". | *[local-name()='DatiAnagrafici']/*[local-name()='Anagrafica'] | *[local-name()='AltriDatiIdentificativi']"/>
    <xsl:variable name="altri" select=". | *[local-name()='AltriDatiIdentificativi']"/>
    <xsl:variable name="dati" select="*[local-name()='DatiAnagrafici']"/>
    <div class="parte">
      <h3><xsl:value-of select="$titolo"/></h3>
      <div class="nome">
        <xsl:call-template name="nominativo">
          <xsl:with-param name="anagrafica" select="$anagrafica"/>
        </xsl:call-template>
      </div>
      <xsl:for-each select="$altri/*[local-name()='Sede']">
        <xsl:call-template name="indirizzo"/>
      </xsl:for-each>
      <table class="voci">
        <xsl:for-each select="$fiscali/*[local-name()='IdFiscaleIVA']">
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Partita IVA'"/>
            <xsl:with-param name="valore" select="concat(*[local-name()='IdPaese'], *[local-name()='IdCodice'])"/>
          </xsl:call-template>
        </xsl:for-each>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Codice fiscale'"/>
          <xsl:with-param name="valore" select="$fiscali/*[local-name()='CodiceFiscale']"/>
        </xsl:call-template>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Codice EORI'"/>
          <xsl:with-param name="valore" select="$anagrafica/*[local-name()='CodEORI']"/>
        </xsl:call-template>
        <xsl:for-each select="($dati | .)/*[local-name()='RegimeFiscale']">
          <tr>
            <th>Regime fiscale</th>
            <td>
              <xsl:call-template name="codice">
                <xsl:with-param name="tabella" select="$REGIMI_FISCALI"/>
                <xsl:with-param name="valore" select="."/>
              </xsl:call-template>
            </td>
          </tr>
        </xsl:for-each>
        <xsl:if test="$dati/*[local-name()='AlboProfessionale']">
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Albo professionale'"/>
            <xsl:with-param name="valore" select="normalize-space(concat(
              $dati/*[local-name()='AlboProfessionale'], ' ',
              $dati/*[local-name()='ProvinciaAlbo'], ' n. ',
              $dati/*[local-name()='NumeroIscrizioneAlbo']))"/>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta">Iscrizione all'albo</xsl:with-param>
            <xsl:with-param name="valore">
              <xsl:call-template name="data">
                <xsl:with-param name="d" select="$dati/*[local-name()='DataIscrizioneAlbo']"/>
              </xsl:call-template>
            </xsl:with-param>
          </xsl:call-template>
        </xsl:if>
        <xsl:for-each select="*[local-name()='IscrizioneREA']">
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Iscrizione REA'"/>
            <xsl:with-param name="valore" select="concat(*[local-name()='Ufficio'], ' ', *[local-name()='NumeroREA'])"/>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Capitale sociale'"/>
            <xsl:with-param name="valore" select="*[local-name()='CapitaleSociale']"/>
          </xsl:call-template>
          <xsl:if test="*[local-name()='SocioUnico']">
            <tr>
              <th>Soci</th>
              <td>
                <xsl:call-template name="codice">
                  <xsl:with-param name="tabella" select="$SOCI"/>
                  <xsl:with-param name="valore" select="*[local-name()='SocioUnico']"/>
                </xsl:call-template>
              </td>
            </tr>
          </xsl:if>
          <xsl:if test="*[local-name()='StatoLiquidazione']">
            <tr>
              <th>Stato</th>
              <td>
                <xsl:call-template name="codice">
                  <xsl:with-param name="tabella" select="$LIQUIDAZIONE"/>
                  <xsl:with-param name="valore" select="*[local-name()='StatoLiquidazione']"/>
                </xsl:call-template>
              </td>
            </tr>
          </xsl:if>
        </xsl:for-each>
        <xsl:for-each select="*[local-name()='Contatti']">
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Telefono'"/>
            <xsl:with-param name="valore" select="*[local-name()='Telefono']"/>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Fax'"/>
            <xsl:with-param name="valore" select="*[local-name()='Fax']"/>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Email'"/>
            <xsl:with-param name="valore" select="*[local-name()='Email']"/>
          </xsl:call-template>
        </xsl:for-each>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Riferimento amministrazione'"/>
          <xsl:with-param name="valore" select="*[local-name()='RiferimentoAmministrazione']"/>
        </xsl:call-template>
      </table>
      <xsl:for-each select="$altri/*[local-name()='StabileOrganizzazione']">
        <div class="nota" style="margin-top: 6px">Stabile organizzazione</div>
        <xsl:call-template name="indirizzo"/>
      </xsl:for-each>
      <xsl:for-each select="$altri/*[local-name()='RappresentanteFiscale']">
        <div class="nota" style="margin-top: 6px">Rappresentante fiscale</div>
        <div>
          <xsl:call-template name="nominativo">
            <xsl:with-param name="anagrafica" select="."/>
          </xsl:call-template>
          <xsl:for-each select="*[local-name()='IdFiscaleIVA']">
            <xsl:value-of select="concat(' · Partita IVA ', *[local-name()='IdPaese'], *[local-name()='IdCodice'])"/>
          </xsl:for-each>
        </div>
      </xsl:for-each>
    </div>
  </xsl:template>

  <!-- Denominazione, or title, first name and surname. -->
  <xsl:template name="nominativo">
    <xsl:param name="anagrafica"/>
    <xsl:choose>
      <xsl:when test="$anagrafica/*[local-name()='Denominazione']">
        <xsl:value-of select="$anagrafica/*[local-name()='Denominazione']"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="normalize-space(concat(
          $anagrafica/*[local-name()='Titolo'], ' ',
          $anagrafica/*[local-name()='Nome'], ' ',
          $anagrafica/*[local-name()='Cognome']))"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A Sede-like address: street and number, then postcode, town, province, country. -->
  <xsl:template name="indirizzo">
    <div class="indirizzo">
      <xsl:value-of select="*[local-name()='Indirizzo']"/>
      <xsl:if test="*[local-name()='NumeroCivico']">
        <xsl:value-of select="concat(', ', *[local-name()='NumeroCivico'])"/>
      </xsl:if>
      <br/>
      <xsl:value-of select="normalize-space(concat(*[local-name()='CAP'], ' ', *[local-name()='Comune']))"/>
      <xsl:if test="*[local-name()='Provincia']">
        <xsl:value-of select="concat(' (', *[local-name()='Provincia'], ')')"/>
      </xsl:if>
      <xsl:if test="*[local-name()='Nazione']">
        <xsl:value-of select="concat(' – ', *[local-name()='Nazione'])"/>
      </xsl:if>
    </div>
  </xsl:template>

  <!-- ===================================================== transmission -->

  <xsl:template match="*[local-name()='DatiTrasmissione']">
    <div class="trasmissione">
      <h3>Dati di trasmissione</h3>
      <table class="voci">
        <xsl:for-each select="*[local-name()='IdTrasmittente']">
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Trasmittente'"/>
            <xsl:with-param name="valore" select="concat(*[local-name()='IdPaese'], *[local-name()='IdCodice'])"/>
          </xsl:call-template>
        </xsl:for-each>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Progressivo invio'"/>
          <xsl:with-param name="valore" select="*[local-name()='ProgressivoInvio']"/>
        </xsl:call-template>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Formato'"/>
          <xsl:with-param name="valore" select="*[local-name()='FormatoTrasmissione']"/>
        </xsl:call-template>
      </table>
      <table class="voci">
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Codice destinatario'"/>
          <xsl:with-param name="valore" select="*[local-name()='CodiceDestinatario']"/>
        </xsl:call-template>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'PEC destinatario'"/>
          <xsl:with-param name="valore" select="*[local-name()='PECDestinatario']"/>
        </xsl:call-template>
        <xsl:for-each select="*[local-name()='ContattiTrasmittente']">
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Telefono trasmittente'"/>
            <xsl:with-param name="valore" select="*[local-name()='Telefono']"/>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Email trasmittente'"/>
            <xsl:with-param name="valore" select="*[local-name()='Email']"/>
          </xsl:call-template>
        </xsl:for-each>
      </table>
    </div>
  </xsl:template>

  <!-- ===================================================== one body -->

  <xsl:template name="documento">
    <xsl:param name="posizione"/>
    <xsl:param name="quanti"/>
    <xsl:variable name="generali" select="*[local-name()='DatiGenerali']"/>
    <xsl:variable name="doc" select="$generali/*[local-name()='DatiGeneraliDocumento']"/>
    <xsl:variable name="beni" select="*[local-name()='DatiBeniServizi']"/>
    <div class="documento">
      <div class="intestazione-documento">
        <h2>
          <span class="tipo"><xsl:value-of select="$doc/*[local-name()='TipoDocumento']"/></span>
          <xsl:value-of select="concat('Documento n. ', $doc/*[local-name()='Numero'])"/>
          <xsl:if test="$doc/*[local-name()='Data']">
            <xsl:text> del </xsl:text>
            <xsl:call-template name="data">
              <xsl:with-param name="d" select="$doc/*[local-name()='Data']"/>
            </xsl:call-template>
          </xsl:if>
          <xsl:if test="$quanti &gt; 1">
            <span class="nota"><xsl:value-of select="concat('  (', $posizione, ' di ', $quanti, ')')"/></span>
          </xsl:if>
        </h2>
        <xsl:if test="$doc/*[local-name()='ImportoTotaleDocumento']">
          <div class="totale">
            <span class="nota">Totale documento</span>
            <xsl:value-of select="concat($doc/*[local-name()='ImportoTotaleDocumento'], ' ', $doc/*[local-name()='Divisa'])"/>
          </div>
        </xsl:if>
      </div>

      <div class="colonne">
        <table class="voci" style="margin-top: 8px">
          <tr>
            <th>Tipo documento</th>
            <td>
              <xsl:call-template name="codice">
                <xsl:with-param name="tabella" select="$TIPI_DOCUMENTO"/>
                <xsl:with-param name="valore" select="$doc/*[local-name()='TipoDocumento']"/>
              </xsl:call-template>
            </td>
          </tr>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Numero'"/>
            <xsl:with-param name="valore" select="$doc/*[local-name()='Numero']"/>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Data'"/>
            <xsl:with-param name="valore">
              <xsl:call-template name="data">
                <xsl:with-param name="d" select="$doc/*[local-name()='Data']"/>
              </xsl:call-template>
            </xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Divisa'"/>
            <xsl:with-param name="valore" select="$doc/*[local-name()='Divisa']"/>
          </xsl:call-template>
        </table>
        <table class="voci" style="margin-top: 8px">
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Importo totale documento'"/>
            <xsl:with-param name="valore" select="$doc/*[local-name()='ImportoTotaleDocumento']"/>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Arrotondamento'"/>
            <xsl:with-param name="valore" select="$doc/*[local-name()='Arrotondamento']"/>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Bollo virtuale'"/>
            <xsl:with-param name="valore" select="$doc/*[local-name()='DatiBollo']/*[local-name()='BolloVirtuale'] | $doc/*[local-name()='BolloVirtuale']"/>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Importo bollo'"/>
            <xsl:with-param name="valore" select="$doc/*[local-name()='DatiBollo']/*[local-name()='ImportoBollo']"/>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Art. 73 DPR 633/72'"/>
            <xsl:with-param name="valore" select="$doc/*[local-name()='Art73']"/>
          </xsl:call-template>
        </table>
      </div>

      <xsl:if test="$doc/*[local-name()='Causale']">
        <h3>Causale</h3>
        <xsl:for-each select="$doc/*[local-name()='Causale']">
          <div class="causale"><xsl:value-of select="."/></div>
        </xsl:for-each>
      </xsl:if>

      <xsl:if test="$doc/*[local-name()='ScontoMaggiorazione']">
        <h3>Sconti e maggiorazioni sul documento</h3>
        <div>
          <xsl:for-each select="$doc/*[local-name()='ScontoMaggiorazione']">
            <div><xsl:call-template name="sconto"/></div>
          </xsl:for-each>
        </div>
      </xsl:if>

      <xsl:call-template name="riferimenti">
        <xsl:with-param name="generali" select="$generali"/>
      </xsl:call-template>

      <xsl:apply-templates select="$generali/*[local-name()='DatiTrasporto']"/>

      <xsl:for-each select="$generali/*[local-name()='FatturaPrincipale']">
        <h3>Fattura principale</h3>
        <table class="voci">
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Numero'"/>
            <xsl:with-param name="valore" select="*[local-name()='NumeroFatturaPrincipale']"/>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Data'"/>
            <xsl:with-param name="valore">
              <xsl:call-template name="data">
                <xsl:with-param name="d" select="*[local-name()='DataFatturaPrincipale']"/>
              </xsl:call-template>
            </xsl:with-param>
          </xsl:call-template>
        </table>
      </xsl:for-each>

      <xsl:for-each select="$generali/*[local-name()='DatiFatturaRettificata']">
        <h3>Fattura rettificata</h3>
        <table class="voci">
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Numero'"/>
            <xsl:with-param name="valore" select="*[local-name()='NumeroFR']"/>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Data'"/>
            <xsl:with-param name="valore">
              <xsl:call-template name="data">
                <xsl:with-param name="d" select="*[local-name()='DataFR']"/>
              </xsl:call-template>
            </xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Elementi rettificati'"/>
            <xsl:with-param name="valore" select="*[local-name()='ElementiRettificati']"/>
          </xsl:call-template>
        </table>
      </xsl:for-each>

      <xsl:if test="$beni/*[local-name()='DettaglioLinee']">
        <xsl:call-template name="linee">
          <xsl:with-param name="linee" select="$beni/*[local-name()='DettaglioLinee']"/>
        </xsl:call-template>
      </xsl:if>
      <xsl:if test="$beni[*[local-name()='Descrizione' or local-name()='Importo']]">
        <xsl:call-template name="beni-semplificati">
          <xsl:with-param name="beni" select="$beni"/>
        </xsl:call-template>
      </xsl:if>
      <xsl:if test="$beni/*[local-name()='DatiRiepilogo']">
        <xsl:call-template name="riepilogo">
          <xsl:with-param name="righe" select="$beni/*[local-name()='DatiRiepilogo']"/>
        </xsl:call-template>
      </xsl:if>

      <xsl:if test="$doc/*[local-name()='DatiRitenuta'] or $doc/*[local-name()='DatiCassaPrevidenziale']">
        <div class="colonne">
          <xsl:if test="$doc/*[local-name()='DatiRitenuta']">
            <div style="flex: 1 1 380px">
              <xsl:call-template name="ritenute">
                <xsl:with-param name="righe" select="$doc/*[local-name()='DatiRitenuta']"/>
              </xsl:call-template>
            </div>
          </xsl:if>
          <xsl:if test="$doc/*[local-name()='DatiCassaPrevidenziale']">
            <div style="flex: 1 1 480px">
              <xsl:call-template name="casse">
                <xsl:with-param name="righe" select="$doc/*[local-name()='DatiCassaPrevidenziale']"/>
              </xsl:call-template>
            </div>
          </xsl:if>
        </div>
      </xsl:if>

      <xsl:for-each select="*[local-name()='DatiVeicoli']">
        <h3>Dati veicoli</h3>
        <table class="voci">
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Data prima immatricolazione'"/>
            <xsl:with-param name="valore">
              <xsl:call-template name="data">
                <xsl:with-param name="d" select="*[local-name()='Data']"/>
              </xsl:call-template>
            </xsl:with-param>
          </xsl:call-template>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Totale percorso'"/>
            <xsl:with-param name="valore" select="*[local-name()='TotalePercorso']"/>
          </xsl:call-template>
        </table>
      </xsl:for-each>

      <xsl:apply-templates select="*[local-name()='DatiPagamento']"/>

      <xsl:if test="*[local-name()='Allegati']">
        <xsl:call-template name="allegati">
          <xsl:with-param name="allegati" select="*[local-name()='Allegati']"/>
        </xsl:call-template>
      </xsl:if>
    </div>
  </xsl:template>

  <!-- One ScontoMaggiorazione as text: "Sconto 10.00%", "Maggiorazione 5.00", both when both are given. -->
  <xsl:template name="sconto">
    <xsl:choose>
      <xsl:when test="normalize-space(*[local-name()='Tipo'])='SC'">Sconto</xsl:when>
      <xsl:when test="normalize-space(*[local-name()='Tipo'])='MG'">Maggiorazione</xsl:when>
      <xsl:otherwise><xsl:value-of select="*[local-name()='Tipo']"/></xsl:otherwise>
    </xsl:choose>
    <xsl:if test="*[local-name()='Percentuale']">
      <xsl:value-of select="concat(' ', *[local-name()='Percentuale'], '%')"/>
    </xsl:if>
    <xsl:if test="*[local-name()='Importo']">
      <xsl:choose>
        <xsl:when test="*[local-name()='Percentuale']">
          <xsl:value-of select="concat(' (importo ', *[local-name()='Importo'], ')')"/>
        </xsl:when>
        <xsl:otherwise>
          <xsl:value-of select="concat(' ', *[local-name()='Importo'])"/>
        </xsl:otherwise>
      </xsl:choose>
    </xsl:if>
  </xsl:template>

  <!-- ===================================================== references -->

  <xsl:template name="riferimenti">
    <xsl:param name="generali"/>
    <xsl:variable name="documenti" select="$generali/*[local-name()='DatiOrdineAcquisto' or local-name()='DatiContratto'
      or local-name()='DatiConvenzione' or local-name()='DatiRicezione' or local-name()='DatiFattureCollegate']"/>
    <xsl:if test="$documenti">
      <xsl:variable name="con_data" select="boolean($documenti/*[local-name()='Data'])"/>
      <xsl:variable name="con_item" select="boolean($documenti/*[local-name()='NumItem'])"/>
      <xsl:variable name="con_commessa" select="boolean($documenti/*[local-name()='CodiceCommessaConvenzione'])"/>
      <xsl:variable name="con_cup" select="boolean($documenti/*[local-name()='CodiceCUP'])"/>
      <xsl:variable name="con_cig" select="boolean($documenti/*[local-name()='CodiceCIG'])"/>
      <xsl:variable name="con_linee" select="boolean($documenti/*[local-name()='RiferimentoNumeroLinea'])"/>
      <h3>Documenti collegati</h3>
      <table class="elenco">
        <tr>
          <th>Riferimento</th>
          <th>Id documento</th>
          <xsl:if test="$con_data"><th>Data</th></xsl:if>
          <xsl:if test="$con_item"><th>Num. item</th></xsl:if>
          <xsl:if test="$con_commessa"><th>Codice commessa/convenzione</th></xsl:if>
          <xsl:if test="$con_cup"><th>CUP</th></xsl:if>
          <xsl:if test="$con_cig"><th>CIG</th></xsl:if>
          <xsl:if test="$con_linee"><th>Linee</th></xsl:if>
        </tr>
        <xsl:for-each select="$documenti">
          <tr>
            <td>
              <xsl:choose>
                <xsl:when test="local-name()='DatiOrdineAcquisto'">Ordine d'acquisto</xsl:when>
                <xsl:when test="local-name()='DatiContratto'">Contratto</xsl:when>
                <xsl:when test="local-name()='DatiConvenzione'">Convenzione</xsl:when>
                <xsl:when test="local-name()='DatiRicezione'">Ricezione</xsl:when>
                <xsl:otherwise>Fattura collegata</xsl:otherwise>
              </xsl:choose>
            </td>
            <td><xsl:value-of select="*[local-name()='IdDocumento']"/></td>
            <xsl:if test="$con_data">
              <td>
                <xsl:call-template name="data">
                  <xsl:with-param name="d" select="*[local-name()='Data']"/>
                </xsl:call-template>
              </td>
            </xsl:if>
            <xsl:if test="$con_item"><td><xsl:value-of select="*[local-name()='NumItem']"/></td></xsl:if>
            <xsl:if test="$con_commessa"><td><xsl:value-of select="*[local-name()='CodiceCommessaConvenzione']"/></td></xsl:if>
            <xsl:if test="$con_cup"><td><xsl:value-of select="*[local-name()='CodiceCUP']"/></td></xsl:if>
            <xsl:if test="$con_cig"><td><xsl:value-of select="*[local-name()='CodiceCIG']"/></td></xsl:if>
            <xsl:if test="$con_linee"><td><xsl:call-template name="elenco-linee"/></td></xsl:if>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:if>

    <xsl:if test="$generali/*[local-name()='DatiSAL']">
      <h3>Stato avanzamento lavori</h3>
      <div>
        <xsl:text>Fasi: </xsl:text>
        <xsl:for-each select="$generali/*[local-name()='DatiSAL']">
          <xsl:if test="position() &gt; 1">, </xsl:if>
          <xsl:value-of select="*[local-name()='RiferimentoFase']"/>
        </xsl:for-each>
      </div>
    </xsl:if>

    <xsl:if test="$generali/*[local-name()='DatiDDT']">
      <xsl:variable name="ddt_con_linee" select="boolean($generali/*[local-name()='DatiDDT']/*[local-name()='RiferimentoNumeroLinea'])"/>
      <h3>Documenti di trasporto (DDT)</h3>
      <table class="elenco compatta">
        <tr>
          <th>Numero DDT</th><th>Data DDT</th>
          <xsl:if test="$ddt_con_linee"><th>Linee</th></xsl:if>
        </tr>
        <xsl:for-each select="$generali/*[local-name()='DatiDDT']">
          <tr>
            <td><xsl:value-of select="*[local-name()='NumeroDDT']"/></td>
            <td>
              <xsl:call-template name="data">
                <xsl:with-param name="d" select="*[local-name()='DataDDT']"/>
              </xsl:call-template>
            </td>
            <xsl:if test="$ddt_con_linee">
              <td><xsl:call-template name="elenco-linee"/></td>
            </xsl:if>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:if>
  </xsl:template>

  <!-- The RiferimentoNumeroLinea children of the context, comma-separated. -->
  <xsl:template name="elenco-linee">
    <xsl:for-each select="*[local-name()='RiferimentoNumeroLinea']">
      <xsl:if test="position() &gt; 1">, </xsl:if>
      <xsl:value-of select="."/>
    </xsl:for-each>
  </xsl:template>

  <xsl:template match="*[local-name()='DatiTrasporto']">
    <xsl:variable name="vettore" select="*[local-name()='DatiAnagraficiVettore']"/>
    <h3>Trasporto</h3>
    <div class="colonne">
      <table class="voci">
        <xsl:if test="$vettore">
          <tr>
            <th>Vettore</th>
            <td>
              <xsl:call-template name="nominativo">
                <xsl:with-param name="anagrafica" select="$vettore/*[local-name()='Anagrafica']"/>
              </xsl:call-template>
              <xsl:for-each select="$vettore/*[local-name()='IdFiscaleIVA']">
                <span class="dettaglio">
                  <xsl:value-of select="concat('Partita IVA ', *[local-name()='IdPaese'], *[local-name()='IdCodice'])"/>
                </span>
              </xsl:for-each>
              <xsl:for-each select="$vettore/*[local-name()='CodiceFiscale']">
                <span class="dettaglio"><xsl:value-of select="concat('Codice fiscale ', .)"/></span>
              </xsl:for-each>
            </td>
          </tr>
          <xsl:call-template name="voce">
            <xsl:with-param name="etichetta" select="'Licenza di guida'"/>
            <xsl:with-param name="valore" select="$vettore/*[local-name()='NumeroLicenzaGuida']"/>
          </xsl:call-template>
        </xsl:if>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Mezzo di trasporto'"/>
          <xsl:with-param name="valore" select="*[local-name()='MezzoTrasporto']"/>
        </xsl:call-template>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Causale del trasporto'"/>
          <xsl:with-param name="valore" select="*[local-name()='CausaleTrasporto']"/>
        </xsl:call-template>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Numero colli'"/>
          <xsl:with-param name="valore" select="*[local-name()='NumeroColli']"/>
        </xsl:call-template>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Descrizione'"/>
          <xsl:with-param name="valore" select="*[local-name()='Descrizione']"/>
        </xsl:call-template>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Peso lordo'"/>
          <xsl:with-param name="valore" select="normalize-space(concat(*[local-name()='PesoLordo'], ' ', *[local-name()='UnitaMisuraPeso'][../*[local-name()='PesoLordo']]))"/>
        </xsl:call-template>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Peso netto'"/>
          <xsl:with-param name="valore" select="normalize-space(concat(*[local-name()='PesoNetto'], ' ', *[local-name()='UnitaMisuraPeso'][../*[local-name()='PesoNetto']]))"/>
        </xsl:call-template>
      </table>
      <table class="voci">
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Ritiro'"/>
          <xsl:with-param name="valore">
            <xsl:call-template name="data">
              <xsl:with-param name="d" select="*[local-name()='DataOraRitiro']"/>
            </xsl:call-template>
          </xsl:with-param>
        </xsl:call-template>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Inizio trasporto'"/>
          <xsl:with-param name="valore">
            <xsl:call-template name="data">
              <xsl:with-param name="d" select="*[local-name()='DataInizioTrasporto']"/>
            </xsl:call-template>
          </xsl:with-param>
        </xsl:call-template>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Consegna'"/>
          <xsl:with-param name="valore">
            <xsl:call-template name="data">
              <xsl:with-param name="d" select="*[local-name()='DataOraConsegna']"/>
            </xsl:call-template>
          </xsl:with-param>
        </xsl:call-template>
        <xsl:call-template name="voce">
          <xsl:with-param name="etichetta" select="'Resa'"/>
          <xsl:with-param name="valore" select="*[local-name()='TipoResa']"/>
        </xsl:call-template>
      </table>
      <xsl:for-each select="*[local-name()='IndirizzoResa']">
        <div>
          <div class="nota">Indirizzo di resa</div>
          <xsl:call-template name="indirizzo"/>
        </div>
      </xsl:for-each>
    </div>
  </xsl:template>

  <!-- ===================================================== goods and services -->

  <xsl:template name="linee">
    <xsl:param name="linee"/>
    <xsl:variable name="con_quantita" select="boolean($linee/*[local-name()='Quantita'])"/>
    <xsl:variable name="con_unita" select="boolean($linee/*[local-name()='UnitaMisura'])"/>
    <xsl:variable name="con_sconti" select="boolean($linee/*[local-name()='ScontoMaggiorazione'])"/>
    <h3>Dettaglio beni e servizi</h3>
    <table class="elenco">
      <tr>
        <th class="num">N.</th>
        <th>Descrizione</th>
        <xsl:if test="$con_quantita"><th class="num">Quantità</th></xsl:if>
        <xsl:if test="$con_unita"><th>U.M.</th></xsl:if>
        <th class="num">Prezzo unitario</th>
        <xsl:if test="$con_sconti"><th>Sconti / maggiorazioni</th></xsl:if>
        <th class="num">IVA %</th>
        <th class="num">Prezzo totale</th>
      </tr>
      <xsl:for-each select="$linee">
        <tr>
          <td class="num"><xsl:value-of select="*[local-name()='NumeroLinea']"/></td>
          <td>
            <xsl:value-of select="*[local-name()='Descrizione']"/>
            <xsl:call-template name="dettagli-linea"/>
          </td>
          <xsl:if test="$con_quantita"><td class="num"><xsl:value-of select="*[local-name()='Quantita']"/></td></xsl:if>
          <xsl:if test="$con_unita"><td><xsl:value-of select="*[local-name()='UnitaMisura']"/></td></xsl:if>
          <td class="num"><xsl:value-of select="*[local-name()='PrezzoUnitario']"/></td>
          <xsl:if test="$con_sconti">
            <td>
              <xsl:for-each select="*[local-name()='ScontoMaggiorazione']">
                <span class="dettaglio"><xsl:call-template name="sconto"/></span>
              </xsl:for-each>
            </td>
          </xsl:if>
          <td class="num">
            <xsl:value-of select="*[local-name()='AliquotaIVA']"/>
            <xsl:for-each select="*[local-name()='Natura']">
              <span class="dettaglio"><xsl:value-of select="."/></span>
            </xsl:for-each>
          </td>
          <td class="num"><xsl:value-of select="*[local-name()='PrezzoTotale']"/></td>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <!-- The small print under a line's description. -->
  <xsl:template name="dettagli-linea">
    <xsl:for-each select="*[local-name()='TipoCessionePrestazione']">
      <span class="dettaglio">
        <xsl:call-template name="codice">
          <xsl:with-param name="tabella" select="$TIPI_CESSIONE"/>
          <xsl:with-param name="valore" select="."/>
        </xsl:call-template>
      </span>
    </xsl:for-each>
    <xsl:for-each select="*[local-name()='CodiceArticolo']">
      <span class="dettaglio">
        <xsl:value-of select="concat('Codice ', *[local-name()='CodiceTipo'], ': ', *[local-name()='CodiceValore'])"/>
      </span>
    </xsl:for-each>
    <xsl:if test="*[local-name()='DataInizioPeriodo' or local-name()='DataFinePeriodo']">
      <span class="dettaglio">
        <xsl:text>Periodo </xsl:text>
        <xsl:call-template name="data">
          <xsl:with-param name="d" select="*[local-name()='DataInizioPeriodo']"/>
        </xsl:call-template>
        <xsl:text> – </xsl:text>
        <xsl:call-template name="data">
          <xsl:with-param name="d" select="*[local-name()='DataFinePeriodo']"/>
        </xsl:call-template>
      </span>
    </xsl:if>
    <xsl:if test="normalize-space(*[local-name()='Ritenuta'])='SI'">
      <span class="dettaglio">Soggetta a ritenuta</span>
    </xsl:if>
    <xsl:for-each select="*[local-name()='RiferimentoAmministrazione']">
      <span class="dettaglio"><xsl:value-of select="concat('Riferimento amministrazione: ', .)"/></span>
    </xsl:for-each>
    <xsl:for-each select="*[local-name()='AltriDatiGestionali']">
      <span class="dettaglio">
        <xsl:value-of select="*[local-name()='TipoDato']"/>
        <xsl:for-each select="*[local-name()='RiferimentoTesto' or local-name()='RiferimentoNumero']">
          <xsl:value-of select="concat(' ', .)"/>
        </xsl:for-each>
        <xsl:if test="*[local-name()='RiferimentoData']">
          <xsl:text> </xsl:text>
          <xsl:call-template name="data">
            <xsl:with-param name="d" select="*[local-name()='RiferimentoData']"/>
          </xsl:call-template>
        </xsl:if>
      </span>
    </xsl:for-each>
  </xsl:template>

  <!-- Simplified invoices: one DatiBeniServizi per item, with its amount and VAT. -->
  <xsl:template name="beni-semplificati">
    <xsl:param name="beni"/>
    <xsl:variable name="con_aliquota" select="boolean($beni/*[local-name()='DatiIVA']/*[local-name()='Aliquota'])"/>
    <xsl:variable name="con_imposta" select="boolean($beni/*[local-name()='DatiIVA']/*[local-name()='Imposta'])"/>
    <xsl:variable name="con_natura" select="boolean($beni/*[local-name()='Natura'])"/>
    <xsl:variable name="con_norma" select="boolean($beni/*[local-name()='RiferimentoNormativo'])"/>
    <h3>Beni e servizi</h3>
    <table class="elenco">
      <tr>
        <th>Descrizione</th>
        <th class="num">Importo</th>
        <xsl:if test="$con_aliquota"><th class="num">Aliquota IVA %</th></xsl:if>
        <xsl:if test="$con_imposta"><th class="num">Imposta</th></xsl:if>
        <xsl:if test="$con_natura"><th>Natura</th></xsl:if>
        <xsl:if test="$con_norma"><th>Riferimento normativo</th></xsl:if>
      </tr>
      <xsl:for-each select="$beni">
        <tr>
          <td><xsl:value-of select="*[local-name()='Descrizione']"/></td>
          <td class="num"><xsl:value-of select="*[local-name()='Importo']"/></td>
          <xsl:if test="$con_aliquota">
            <td class="num"><xsl:value-of select="*[local-name()='DatiIVA']/*[local-name()='Aliquota']"/></td>
          </xsl:if>
          <xsl:if test="$con_imposta">
            <td class="num"><xsl:value-of select="*[local-name()='DatiIVA']/*[local-name()='Imposta']"/></td>
          </xsl:if>
          <xsl:if test="$con_natura">
            <td>
              <xsl:call-template name="codice">
                <xsl:with-param name="tabella" select="$NATURE"/>
                <xsl:with-param name="valore" select="*[local-name()='Natura']"/>
              </xsl:call-template>
            </td>
          </xsl:if>
          <xsl:if test="$con_norma"><td><xsl:value-of select="*[local-name()='RiferimentoNormativo']"/></td></xsl:if>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <xsl:template name="riepilogo">
    <xsl:param name="righe"/>
    <xsl:variable name="con_natura" select="boolean($righe/*[local-name()='Natura'])"/>
    <xsl:variable name="con_spese" select="boolean($righe/*[local-name()='SpeseAccessorie'])"/>
    <xsl:variable name="con_arrotondamento" select="boolean($righe/*[local-name()='Arrotondamento'])"/>
    <xsl:variable name="con_esigibilita" select="boolean($righe/*[local-name()='EsigibilitaIVA'])"/>
    <xsl:variable name="con_norma" select="boolean($righe/*[local-name()='RiferimentoNormativo'])"/>
    <h3>Riepilogo IVA</h3>
    <table class="elenco compatta">
      <tr>
        <th class="num">Aliquota IVA %</th>
        <xsl:if test="$con_natura"><th>Natura</th></xsl:if>
        <xsl:if test="$con_spese"><th class="num">Spese accessorie</th></xsl:if>
        <xsl:if test="$con_arrotondamento"><th class="num">Arrotondamento</th></xsl:if>
        <th class="num">Imponibile</th>
        <th class="num">Imposta</th>
        <xsl:if test="$con_esigibilita"><th>Esigibilità IVA</th></xsl:if>
        <xsl:if test="$con_norma"><th>Riferimento normativo</th></xsl:if>
      </tr>
      <xsl:for-each select="$righe">
        <tr>
          <td class="num"><xsl:value-of select="*[local-name()='AliquotaIVA']"/></td>
          <xsl:if test="$con_natura">
            <td>
              <xsl:call-template name="codice">
                <xsl:with-param name="tabella" select="$NATURE"/>
                <xsl:with-param name="valore" select="*[local-name()='Natura']"/>
              </xsl:call-template>
            </td>
          </xsl:if>
          <xsl:if test="$con_spese"><td class="num"><xsl:value-of select="*[local-name()='SpeseAccessorie']"/></td></xsl:if>
          <xsl:if test="$con_arrotondamento"><td class="num"><xsl:value-of select="*[local-name()='Arrotondamento']"/></td></xsl:if>
          <td class="num"><xsl:value-of select="*[local-name()='ImponibileImporto']"/></td>
          <td class="num"><xsl:value-of select="*[local-name()='Imposta']"/></td>
          <xsl:if test="$con_esigibilita">
            <td>
              <xsl:call-template name="codice">
                <xsl:with-param name="tabella" select="$ESIGIBILITA"/>
                <xsl:with-param name="valore" select="*[local-name()='EsigibilitaIVA']"/>
              </xsl:call-template>
            </td>
          </xsl:if>
          <xsl:if test="$con_norma"><td><xsl:value-of select="*[local-name()='RiferimentoNormativo']"/></td></xsl:if>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <xsl:template name="ritenute">
    <xsl:param name="righe"/>
    <h3>Ritenute</h3>
    <table class="elenco">
      <tr><th>Tipo</th><th class="num">Aliquota %</th><th class="num">Importo</th><th>Causale pagamento</th></tr>
      <xsl:for-each select="$righe">
        <tr>
          <td>
            <xsl:call-template name="codice">
              <xsl:with-param name="tabella" select="$TIPI_RITENUTA"/>
              <xsl:with-param name="valore" select="*[local-name()='TipoRitenuta']"/>
            </xsl:call-template>
          </td>
          <td class="num"><xsl:value-of select="*[local-name()='AliquotaRitenuta']"/></td>
          <td class="num"><xsl:value-of select="*[local-name()='ImportoRitenuta']"/></td>
          <td><xsl:value-of select="*[local-name()='CausalePagamento']"/></td>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <xsl:template name="casse">
    <xsl:param name="righe"/>
    <xsl:variable name="con_note" select="boolean($righe/*[local-name()='Natura' or local-name()='Ritenuta' or local-name()='RiferimentoAmministrazione'])"/>
    <h3>Cassa previdenziale</h3>
    <table class="elenco">
      <tr>
        <th>Cassa</th><th class="num">Aliquota %</th><th class="num">Imponibile</th><th class="num">Contributo</th>
        <th class="num">IVA %</th>
        <xsl:if test="$con_note"><th>Note</th></xsl:if>
      </tr>
      <xsl:for-each select="$righe">
        <tr>
          <td>
            <xsl:call-template name="codice">
              <xsl:with-param name="tabella" select="$TIPI_CASSA"/>
              <xsl:with-param name="valore" select="*[local-name()='TipoCassa']"/>
            </xsl:call-template>
          </td>
          <td class="num"><xsl:value-of select="*[local-name()='AlCassa']"/></td>
          <td class="num"><xsl:value-of select="*[local-name()='ImponibileCassa']"/></td>
          <td class="num"><xsl:value-of select="*[local-name()='ImportoContributoCassa']"/></td>
          <td class="num"><xsl:value-of select="*[local-name()='AliquotaIVA']"/></td>
          <xsl:if test="$con_note">
            <td>
              <xsl:if test="*[local-name()='Natura']">
                <span class="dettaglio"><xsl:value-of select="concat('Natura ', *[local-name()='Natura'])"/></span>
              </xsl:if>
              <xsl:if test="normalize-space(*[local-name()='Ritenuta'])='SI'">
                <span class="dettaglio">Soggetto a ritenuta</span>
              </xsl:if>
              <xsl:for-each select="*[local-name()='RiferimentoAmministrazione']">
                <span class="dettaglio"><xsl:value-of select="concat('Riferimento amministrazione: ', .)"/></span>
              </xsl:for-each>
            </td>
          </xsl:if>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:template>

  <!-- ===================================================== payment -->

  <xsl:template match="*[local-name()='DatiPagamento']">
    <h3>
      <xsl:text>Pagamento</xsl:text>
      <xsl:if test="*[local-name()='CondizioniPagamento']">
        <xsl:text>: </xsl:text>
        <xsl:call-template name="codice">
          <xsl:with-param name="tabella" select="$CONDIZIONI_PAGAMENTO"/>
          <xsl:with-param name="valore" select="*[local-name()='CondizioniPagamento']"/>
        </xsl:call-template>
      </xsl:if>
    </h3>
    <xsl:variable name="dettagli" select="*[local-name()='DettaglioPagamento']"/>
    <xsl:variable name="con_scadenza" select="boolean($dettagli/*[local-name()='DataScadenzaPagamento'
      or local-name()='DataRiferimentoTerminiPagamento' or local-name()='GiorniTerminiPagamento'])"/>
    <xsl:variable name="con_coordinate" select="boolean($dettagli/*[local-name()='IBAN' or local-name()='IstitutoFinanziario'
      or local-name()='ABI' or local-name()='CAB' or local-name()='BIC' or local-name()='CodicePagamento'
      or local-name()='ScontoPagamentoAnticipato' or local-name()='PenalitaPagamentiRitardati'
      or local-name()='CognomeQuietanzante' or local-name()='NomeQuietanzante'])"/>
    <xsl:if test="$dettagli">
      <table class="elenco compatta">
        <tr>
          <th>Modalità</th>
          <xsl:if test="$con_scadenza"><th>Scadenza</th></xsl:if>
          <th class="num">Importo</th>
          <xsl:if test="$con_coordinate"><th>Coordinate di pagamento</th></xsl:if>
        </tr>
        <xsl:for-each select="$dettagli">
          <tr>
            <td>
              <xsl:call-template name="codice">
                <xsl:with-param name="tabella" select="$MODALITA_PAGAMENTO"/>
                <xsl:with-param name="valore" select="*[local-name()='ModalitaPagamento']"/>
              </xsl:call-template>
              <xsl:for-each select="*[local-name()='Beneficiario']">
                <span class="dettaglio"><xsl:value-of select="concat('Beneficiario: ', .)"/></span>
              </xsl:for-each>
            </td>
            <xsl:if test="$con_scadenza">
              <td>
                <xsl:call-template name="data">
                  <xsl:with-param name="d" select="*[local-name()='DataScadenzaPagamento']"/>
                </xsl:call-template>
                <xsl:if test="*[local-name()='DataRiferimentoTerminiPagamento'] or *[local-name()='GiorniTerminiPagamento']">
                  <span class="dettaglio">
                    <xsl:if test="*[local-name()='GiorniTerminiPagamento']">
                      <xsl:value-of select="concat(*[local-name()='GiorniTerminiPagamento'], ' giorni')"/>
                    </xsl:if>
                    <xsl:if test="*[local-name()='DataRiferimentoTerminiPagamento']">
                      <xsl:text> dal </xsl:text>
                      <xsl:call-template name="data">
                        <xsl:with-param name="d" select="*[local-name()='DataRiferimentoTerminiPagamento']"/>
                      </xsl:call-template>
                    </xsl:if>
                  </span>
                </xsl:if>
              </td>
            </xsl:if>
            <td class="num"><xsl:value-of select="*[local-name()='ImportoPagamento']"/></td>
            <xsl:if test="$con_coordinate">
              <td>
                <xsl:for-each select="*[local-name()='IBAN']">
                  <div><xsl:value-of select="concat('IBAN ', .)"/></div>
                </xsl:for-each>
                <xsl:for-each select="*[local-name()='IstitutoFinanziario']">
                  <span class="dettaglio"><xsl:value-of select="."/></span>
                </xsl:for-each>
                <xsl:if test="*[local-name()='ABI' or local-name()='CAB' or local-name()='BIC']">
                  <span class="dettaglio">
                    <xsl:for-each select="*[local-name()='ABI' or local-name()='CAB' or local-name()='BIC']">
                      <xsl:if test="position() &gt; 1"> · </xsl:if>
                      <xsl:value-of select="concat(local-name(), ' ', .)"/>
                    </xsl:for-each>
                  </span>
                </xsl:if>
                <xsl:for-each select="*[local-name()='CodicePagamento']">
                  <span class="dettaglio"><xsl:value-of select="concat('Codice pagamento: ', .)"/></span>
                </xsl:for-each>
                <xsl:for-each select="*[local-name()='ScontoPagamentoAnticipato']">
                  <span class="dettaglio">
                    <xsl:value-of select="concat('Sconto per pagamento anticipato ', .)"/>
                    <xsl:if test="../*[local-name()='DataLimitePagamentoAnticipato']">
                      <xsl:text> entro il </xsl:text>
                      <xsl:call-template name="data">
                        <xsl:with-param name="d" select="../*[local-name()='DataLimitePagamentoAnticipato']"/>
                      </xsl:call-template>
                    </xsl:if>
                  </span>
                </xsl:for-each>
                <xsl:for-each select="*[local-name()='PenalitaPagamentiRitardati']">
                  <span class="dettaglio">
                    <xsl:value-of select="concat('Penale per ritardo ', .)"/>
                    <xsl:if test="../*[local-name()='DataDecorrenzaPenale']">
                      <xsl:text> dal </xsl:text>
                      <xsl:call-template name="data">
                        <xsl:with-param name="d" select="../*[local-name()='DataDecorrenzaPenale']"/>
                      </xsl:call-template>
                    </xsl:if>
                  </span>
                </xsl:for-each>
                <xsl:for-each select="*[local-name()='CognomeQuietanzante' or local-name()='NomeQuietanzante'][1]">
                  <span class="dettaglio">
                    <xsl:value-of select="normalize-space(concat('Quietanzante: ', ../*[local-name()='TitoloQuietanzante'], ' ',
                      ../*[local-name()='NomeQuietanzante'], ' ', ../*[local-name()='CognomeQuietanzante']))"/>
                    <xsl:for-each select="../*[local-name()='CFQuietanzante']">
                      <xsl:value-of select="concat(' · ', .)"/>
                    </xsl:for-each>
                  </span>
                </xsl:for-each>
              </td>
            </xsl:if>
          </tr>
        </xsl:for-each>
      </table>
    </xsl:if>
  </xsl:template>

  <!-- ===================================================== attachments -->

  <!-- Names and descriptions only: the base64 Attachment element is never read. -->
  <xsl:template name="allegati">
    <xsl:param name="allegati"/>
    <h3>Allegati</h3>
    <table class="elenco compatta">
      <tr><th>Nome</th><th>Formato</th><th>Compressione</th><th>Descrizione</th></tr>
      <xsl:for-each select="$allegati">
        <tr>
          <td><xsl:value-of select="*[local-name()='NomeAttachment']"/></td>
          <td><xsl:value-of select="*[local-name()='FormatoAttachment']"/></td>
          <td><xsl:value-of select="*[local-name()='AlgoritmoCompressione']"/></td>
          <td><xsl:value-of select="*[local-name()='DescrizioneAttachment']"/></td>
        </tr>
      </xsl:for-each>
    </table>
    <xsl:if test="$allegati_estratti = ''">
      <p class="nota">Gli allegati sono contenuti nel file XML e non sono mostrati in questa anteprima.</p>
    </xsl:if>
  </xsl:template>

  <!-- One link per line of "address TAB name", each line ended by a line feed. -->
  <xsl:template name="collegamenti">
    <xsl:param name="righe"/>
    <xsl:if test="contains($righe, '&#10;')">
      <xsl:variable name="riga" select="substring-before($righe, '&#10;')"/>
      <li><a href="{substring-before($riga, '&#9;')}"><xsl:value-of select="substring-after($riga, '&#9;')"/></a></li>
      <xsl:call-template name="collegamenti">
        <xsl:with-param name="righe" select="substring-after($righe, '&#10;')"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- ===================================================== helpers -->

  <!-- A label and its value as a table row, left out when the value is empty. -->
  <xsl:template name="voce">
    <xsl:param name="etichetta"/>
    <xsl:param name="valore"/>
    <xsl:if test="normalize-space($valore) != ''">
      <tr>
        <th><xsl:value-of select="$etichetta"/></th>
        <td><xsl:value-of select="$valore"/></td>
      </tr>
    </xsl:if>
  </xsl:template>

  <!-- A code followed by its meaning from a "|code=meaning|" table, when the table knows it. -->
  <xsl:template name="codice">
    <xsl:param name="tabella"/>
    <xsl:param name="valore"/>
    <xsl:variable name="c" select="normalize-space($valore)"/>
    <xsl:variable name="significato" select="substring-before(substring-after($tabella, concat('|', $c, '=')), '|')"/>
    <xsl:value-of select="$c"/>
    <xsl:if test="$c != '' and $significato != ''">
      <xsl:value-of select="concat(' – ', $significato)"/>
    </xsl:if>
  </xsl:template>

  <!-- yyyy-mm-dd (optionally followed by "T" and a time) as dd/mm/yyyy [time];
       anything else unchanged. -->
  <xsl:template name="data">
    <xsl:param name="d"/>
    <xsl:variable name="s" select="normalize-space($d)"/>
    <xsl:choose>
      <xsl:when test="string-length($s) &gt;= 10 and substring($s, 5, 1) = '-' and substring($s, 8, 1) = '-'
                      and (string-length($s) = 10 or substring($s, 11, 1) = 'T')
                      and translate(concat(substring($s, 1, 4), substring($s, 6, 2), substring($s, 9, 2)), '0123456789', '') = ''">
        <xsl:value-of select="concat(substring($s, 9, 2), '/', substring($s, 6, 2), '/', substring($s, 1, 4))"/>
        <xsl:if test="string-length($s) &gt; 10">
          <xsl:value-of select="concat(' ', substring($s, 12))"/>
        </xsl:if>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$s"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

</xsl:stylesheet>
